#pragma once

#include "view/logsearch.h"

#include <QWidget>

class LogView;
class QCheckBox;
class QLabel;
class QLineEdit;

// The find bar of the log view: plain text, case-insensitive unless "Match
// case" is ticked. Enter or F3 finds the next match, Shift+Enter or Shift+F3
// the previous one, wrapping at either end; Esc closes the bar. The current
// match is selected in the view and scrolled to; the bar counts the matches.
class FindBar : public QWidget
{
    Q_OBJECT
public:
    explicit FindBar(LogView *view, QWidget *parent = nullptr);

    // Shows the bar with its text selected, ready for typing.
    void open();
    void findNext();
    void findPrevious();

    LogSearch::Match current() const { return m_current; }
    LogSearch &search() { return m_search; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Want { None, Next, Previous, FromTop };
    void patternChanged();
    void onProgress();
    void go(Want want);
    void select(const LogSearch::Match &match);
    void showCount();

    LogView *m_view;
    LogSearch m_search;
    QLineEdit *m_edit;
    QCheckBox *m_matchCase;
    QLabel *m_count;
    LogSearch::Match m_current;
    Want m_pending = Want::None; // a step that waits for the scan to find more
    bool m_wrapped = false;
};
