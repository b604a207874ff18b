#include "app/logloader.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>

void LogLoader::load(QTextBrowser *view, const QString &text)
{
    qDeleteAll(view->findChildren<LogLoader *>(QString(), Qt::FindDirectChildrenOnly));
    if (text.size() <= SliceChars) {
        view->setPlainText(text);
        return;
    }
    view->setPlainText(QString());
    new LogLoader(view, text);
}

LogLoader::LogLoader(QTextBrowser *view, const QString &text)
    : QObject(view), m_view(view), m_text(text), m_doc(new QTextDocument(this))
{
    // The loaded document must look like the one it replaces.
    const QTextDocument *shown = view->document();
    m_doc->setUndoRedoEnabled(shown->isUndoRedoEnabled());
    m_doc->setDefaultFont(shown->defaultFont());
    m_doc->setDefaultTextOption(shown->defaultTextOption());
    m_doc->setDefaultStyleSheet(shown->defaultStyleSheet());
    m_doc->setDocumentMargin(shown->documentMargin());
    m_doc->setIndentWidth(shown->indentWidth());
    m_doc->setUseDesignMetrics(shown->useDesignMetrics());
    // A layout that exists from the start but has a null page size lays out
    // nothing while the slices go in; once shown, the view sets its page size
    // and lays the whole document out lazily. Creating the layout only then
    // would cost a pass over every block at the swap.
    m_doc->documentLayout();
    m_doc->setPageSize(QSizeF(0, 0));
    m_end = QTextCursor(m_doc);

    connect(shown, &QTextDocument::contentsChange, this, &LogLoader::onContentsChange);
    connect(&m_timer, &QTimer::timeout, this, &LogLoader::step);
    m_timer.start(0);
}

void LogLoader::step()
{
    QElapsedTimer turn;
    turn.start();
    while (m_next < m_text.size() && turn.elapsed() < TurnBudgetMs) {
        m_end.insertText(m_text.mid(m_next, SliceChars));
        m_next += SliceChars;
    }
    if (m_next >= m_text.size())
        finish();
}

void LogLoader::finish()
{
    m_timer.stop();
    m_text.clear();
    QTextDocument *shown = m_view->document();
    disconnect(shown, nullptr, this, nullptr);
    if (!shown->isEmpty()) { // lines appended while the log was loading
        m_end.insertBlock();
        m_end.insertFragment(QTextDocumentFragment(shown));
    }
    // The view deletes its own first document itself; one that an earlier
    // load gave it is ours to delete.
    const bool earlierLoad = shown->parent() == m_view;
    m_doc->setParent(m_view);
    m_view->setDocument(m_doc);
    if (earlierLoad)
        shown->deleteLater();
    deleteLater();
}

// Monitors only ever add text; a removal means the view's content was replaced.
void LogLoader::onContentsChange(int, int charsRemoved, int charsAdded)
{
    if (charsRemoved > charsAdded) {
        m_timer.stop();
        deleteLater();
    }
}
