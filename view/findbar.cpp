/*
 * Steps through the matches of a text in the log and shows where the user stands among them. Each
 * change of the text or the case box, and each step forward or back, ends in go(), which asks the
 * search for a match, selects it in the view and refreshes the count. The search may still be
 * scanning: a step it cannot answer yet is remembered and tried again on each report of progress.
 * The view drives the scan in turn, resuming it when lines are flushed and restarting it when the
 * log is cleared.
 */
#include "view/findbar.h"

#include "view/logview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(LogView *view, QWidget *parent)
    : QWidget(parent), m_view(view), m_search(&view->lines()), m_edit(new QLineEdit(this)),
      m_matchCase(new QCheckBox(tr("Match case"), this)), m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("findBar"));
    m_edit->setObjectName(QStringLiteral("findEdit"));
    m_edit->setPlaceholderText(tr("Find in the log"));
    m_edit->setClearButtonEnabled(true);
    m_matchCase->setObjectName(QStringLiteral("findMatchCase"));
    m_count->setObjectName(QStringLiteral("findCount"));
    const auto button = [this](const QString &text, const QString &tip, const char *name) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        return b;
    };
    QToolButton *previous = button(QStringLiteral("\u25B2"), tr("Previous match (Shift+F3)"), "findPrevious");
    QToolButton *next = button(QStringLiteral("\u25BC"), tr("Next match (F3)"), "findNext");
    QToolButton *close = button(QStringLiteral("\u2715"), tr("Close (Esc)"), "findClose");

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Find:"), this));
    layout->addWidget(m_edit, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_count);
    layout->addStretch();
    layout->addWidget(close);

    connect(m_edit, &QLineEdit::textChanged, this, &FindBar::patternChanged);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::patternChanged);
    // The filter sees Enter before the line edit does, which is how Shift+Enter can mean a step
    // back.
    m_edit->installEventFilter(this);
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    connect(&m_search, &LogSearch::progressed, this, &FindBar::onProgress);
    // New lines only continue the scan, whereas a cleared log has to be scanned from the start.
    connect(view, &LogView::flushed, &m_search, &LogSearch::resume);
    connect(view, &LogView::cleared, &m_search, &LogSearch::restart);
    hide();
}

void FindBar::open()
{
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it, while Enter searches for it again.
    m_edit->selectAll();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            // The key is used up here, so neither the edit nor a parent widget acts on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        // Focus goes back to the log, so that the keyboard works there once the bar is gone.
        m_view->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FindBar::findNext()
{
    go(Want::Next);
}

void FindBar::findPrevious()
{
    go(Want::Previous);
}

// Typing starts over: the first match from the top of the screen on.
void FindBar::patternChanged()
{
    // The old match belongs to the old pattern, so it must not serve as the starting point of the
    // new search.
    m_current = {};
    m_search.setPattern(m_edit->text(), m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    go(Want::FromTop);
}

void FindBar::onProgress()
{
    // go() clears the pending step first and sets it again if the scan is still too short, so a
    // step is carried out once at most.
    if (m_pending != Want::None)
        go(m_pending);
    showCount();
}

// A new step replaces one that still waits. With a current match, Next and Previous start from its
// line and column; without one, they start from the top of the screen.
void FindBar::go(Want want)
{
    m_pending = Want::None;
    m_wrapped = false;
    if (m_search.pattern().isEmpty()) {
        showCount();
        return;
    }
    const LogSearch::Match from = m_current;
    LogSearch::Match found;
    if (want == Want::FromTop) {
        found = m_search.next(m_view->topLine() - 1, 0);
    } else if (want == Want::Next) {
        found = from.isValid() ? m_search.next(from.line, from.pos) : m_search.next(m_view->topLine() - 1, 0);
    } else {
        found = from.isValid() ? m_search.previous(from.line, from.pos) : m_search.previous(m_view->topLine(), 0);
    }
    // A miss is final only when the scan is complete. Wrapping before that could skip matches not
    // yet found, or take a last match that is not the last.
    if (!found.isValid() && !m_search.isComplete()) {
        m_pending = want; // the scan has not come that far yet
        showCount();
        return;
    }
    // Previous wraps to the last match and Next to the first. Without a single match nothing has
    // wrapped, and the note stays off.
    if (!found.isValid() && want != Want::FromTop) {
        found = want == Want::Previous ? m_search.last() : m_search.first();
        m_wrapped = found.isValid();
    } else if (!found.isValid()) {
        found = m_search.first();
    }
    select(found);
    showCount();
}

void FindBar::select(const LogSearch::Match &match)
{
    m_current = match;
    // An invalid match resets the current one but leaves the view's selection and scroll position
    // alone.
    if (!match.isValid())
        return;
    // The end is the column after the match: three characters at column 4 select from 4 to 7.
    m_view->setSelection({match.line, match.pos}, {match.line, match.pos + match.length});
    m_view->ensureLineVisible(match.line, match.pos, match.length);
}

void FindBar::showCount()
{
    if (m_search.pattern().isEmpty()) {
        m_count->clear();
        return;
    }
    const qint64 count = m_search.count();
    // The ellipsis marks a count that may still grow, as in "3 of 12…".
    const QString more = m_search.isComplete() ? QString() : QStringLiteral("\u2026");
    if (count == 0) {
        m_count->setText(m_search.isComplete() ? tr("No matches") : tr("Searching\u2026"));
        return;
    }
    // An index of 0 stands for no current match to place, and the text then gives the count alone.
    const qint64 index = m_current.isValid() ? m_search.indexOf(m_current) : 0;
    QString text = index > 0 ? tr("%1 of %2").arg(index).arg(count) + more
                             : tr("%1 matches").arg(count) + more;
    if (m_wrapped)
        text += tr(" (wrapped)");
    m_count->setText(text);
}
