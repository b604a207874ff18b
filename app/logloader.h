#pragma once

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTimer>

class QTextBrowser;
class QTextDocument;

// Puts a loaded log into the view as plain text without freezing the window.
//
// A text of one slice goes in at once. A bigger one empties the view and is
// built, slice by slice from the event loop, into a document of its own whose
// layout is held idle (inserting into the shown document would lay out every
// slice on the spot); the finished document then replaces the shown one, and
// the view lays it out lazily. Lines the monitors append meanwhile land in the
// emptied view and are moved below the loaded text. Anything that removes text
// from the view (Clear, another load) ends a load in progress.
class LogLoader : public QObject
{
    Q_OBJECT
public:
    // Replaces the view's text with text; a load still running is dropped.
    static void load(QTextBrowser *view, const QString &text);

    // Characters per slice and the time one turn of the event loop may spend
    // on slices: small enough that the window keeps answering.
    static constexpr qsizetype SliceChars = 16 * 1024;
    static constexpr int TurnBudgetMs = 10;

private:
    LogLoader(QTextBrowser *view, const QString &text);
    void step();
    void finish();
    void onContentsChange(int position, int charsRemoved, int charsAdded);

    QTextBrowser *m_view;
    QString m_text;
    qsizetype m_next = 0; // first character not yet inserted
    QTextDocument *m_doc; // the loaded text, shown once complete
    QTextCursor m_end;    // end of m_doc
    QTimer m_timer;
};
