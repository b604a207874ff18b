#pragma once

#include "view/loglines.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QTextLayout>
#include <QTimer>

#include <memory>
#include <unordered_map>

class QTextBrowser;
class QTextDocument;
class QToolButton;

// The log view: every monitor line and every line of a loaded log, shown as
// a rich-text view would show them (same colours, breaks, indentation and
// wrapping), but kept compactly in a LogLines store and laid out only while
// on screen. A monitor line comes as its look (base/recordtext), rendered
// from the message's record: nothing is read back from markup. That keeps memory per line small and makes any position of a
// log of a million lines as quick to reach as any other.
//
// Lines handed to appendLine are stored at once (Save, find and the text
// always hold every line), and shown in batches: the next flush, at most
// flushInterval() later, scrolls and repaints once for all of them. While
// a stream puts a whole new screenful in view at every flush, it cannot be
// read as it passes: the flushes then come at streamingFlushInterval(),
// two a second where the flush interval gives five. Each of them paints
// the whole view, and a paint costs far more than the lines it shows (the
// same at a bus's pace as at the link's full rate), so this saves most of
// a streaming window's painting without hiding anything one could have
// read. The first line after a pause still shows within flushInterval().
//
// The view follows the newest line while scrolled to the bottom. Scrolled up,
// it holds still; an indicator counts the lines that arrived below, and
// clicking it, End or Ctrl+End go back to the bottom and follow again.
//
// The vertical scroll bar counts lines (as in a plain-text editor), so no
// line needs a layout before it is shown.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int DefaultFlushIntervalMs = 200;
    static constexpr qsizetype DefaultMaximumLineCount = 500000;
    // Characters of one line laid out at most (the rest is not shown, but saved).
    static constexpr qsizetype ShownCharsLimit = 100000;

    explicit LogView(QWidget *parent = nullptr);
    ~LogView() override;

    // A monitor line, as it is laid out, and what it came from.
    void appendLine(const LineLook &look, const LogLines::Tag &tag = {});

    // Each line that has a time begins with it (View -> Show Time).
    void setShowTime(bool show);
    bool showsTime() const { return m_lines.showsTime(); }
    // Shows every line appended so far now instead of at the next flush.
    void flush();
    void setFlushInterval(int ms) { m_flushIntervalMs = qMax(0, ms); }
    int flushInterval() const { return m_flushIntervalMs; }
    int streamingFlushInterval() const { return m_flushIntervalMs * 5 / 2; }
    // How long the flush now due waits from the line (or the flush) that
    // started it; -1: none is due.
    int dueFlushInterval() const { return m_flushTimer.isActive() ? m_flushTimer.interval() : -1; }
    bool hasPending() const { return m_pending > 0; }

    // At most this many lines are kept, the oldest leave first; 0: no limit.
    void setMaximumLineCount(qsizetype count);
    qsizetype maximumLineCount() const { return m_maxLines; }

    // Replaces every line with lines (a loaded log); the view shows its top.
    void setLines(LogLines &&lines);
    const LogLines &lines() const { return m_lines; }
    qsizetype lineCount() const { return m_lines.size(); }
    // The first line that arrived at or after timeUs; -1 if none did.
    qint64 lineAtTime(qint64 timeUs) const { return m_lines.lineAtTime(timeUs); }
    qint64 appendedTotal() const { return m_appendedTotal; }

    QString toPlainText() const;
    QString toHtml() const;
    // The font the lines are laid out in, as the style sheet gives it.
    QFont textFont() const { return m_font; }

    bool isFollowing() const { return m_follow; }
    qsizetype linesBelow() const { return m_unseen; }
    qint64 topLine() const;
    void scrollToBottom();
    // Scrolls so that the rows of the line that hold its text from pos on,
    // length characters long, are on screen, not only the line's first row
    // (stops following unless it is among the newest lines).
    void ensureLineVisible(qint64 number, int pos = 0, int length = 0);
    // Where that text is drawn, in the viewport's coordinates; empty while
    // the line is not on screen.
    QRectF textRect(qint64 number, int pos, int length);

    // Selection by line number and character position in the line's text.
    struct Position
    {
        qint64 line = -1;
        int pos = 0;
        bool operator<(const Position &o) const { return line < o.line || (line == o.line && pos < o.pos); }
        bool operator==(const Position &o) const { return line == o.line && pos == o.pos; }
    };
    void setSelection(Position anchor, Position cursor);
    void clearSelection();
    bool hasSelection() const;
    // Where the selection begins; line -1 without one.
    Position selectionStart() const { return hasSelection() ? qMin(m_anchor, m_cursor) : Position(); }
    QString selectedText() const;

public slots:
    void clear();
    void copy() const;
    void selectAll();

signals:
    // Lines were shown (after a flush) or the content was replaced or emptied.
    void flushed();
    void cleared();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // A line laid out for a width.
    struct LaidOut
    {
        QTextLayout layout;
        int width = -1;
        qreal height = 0;
    };

    struct Shown
    {
        QString text; // as laid out: line breaks as U+2028
        QList<QTextLayout::FormatRange> formats;
        QByteArray look; // the text and its colours: lines alike look alike
        std::shared_ptr<const LaidOut> laidOut; // none until laid out

        const QTextLayout &layout() const { return laidOut->layout; }
        int width() const { return laidOut ? laidOut->width : -1; } // the width it was laid out for
        qreal height() const { return laidOut->height; }
    };

    // What was on screen before a flush: the top line, its offset, and
    // the end of the lines then.
    struct Screen
    {
        qint64 top;
        qreal offset;
        qint64 end;
    };

    void repaintAdded(const Screen &before);
    Shown &shown(qint64 number);
    void render(qint64 number, Shown &s);
    void renderText(qint64 number, Shown &s);
    void layOut(Shown &s);
    std::shared_ptr<const LaidOut> makeLayout(const Shown &s, int width) const;
    int layoutWidth() const;
    qreal availableHeight() const;
    qint64 lastTopLine();
    void updateRange();
    void setTop(qint64 number, qreal offset = 0);
    bool lineOnScreen(qint64 number, qreal &y);
    QRectF rectInLine(qint64 number, int pos, int length);
    void showRows(qint64 number, qreal top, qreal bottom);
    void afterUserScroll();
    void updateIndicator();
    void placeIndicator();
    void dropShown();
    void updateFont();
    Position hit(const QPoint &point);
    void selectionRanges(qint64 number, const Shown &s, QList<QTextLayout::FormatRange> &out) const;

    LogLines m_lines;
    qsizetype m_maxLines = 0;
    qint64 m_appendedTotal = 0;
    qsizetype m_pending = 0; // appended, not yet shown
    qsizetype m_unseen = 0;  // shown below while not following
    qint64 m_top = 0;        // number of the first line on screen
    qreal m_topOffset = 0;   // pixels of it above the screen: a match deep in a line taller than the view
    bool m_follow = true;
    bool m_adjusting = false; // the view itself moves the scroll bar
    bool m_holdRepaint = false; // a flush repaints what it changed, once
    QTimer m_flushTimer;
    int m_flushIntervalMs = DefaultFlushIntervalMs;
    std::unordered_map<qint64, std::unique_ptr<Shown>> m_shown;
    QHash<QByteArray, std::shared_ptr<const LaidOut>> m_laidOut; // by look
    QTextBrowser *m_fontProbe; // takes the style sheet's text-browser font
    QFont m_font;
    QToolButton *m_indicator;
    Position m_anchor, m_cursor;
    bool m_selecting = false;
};
