#include "view/logview.h"

#include "view/logexport.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolButton>

#include <cmath>

namespace {
// As a text browser's document: text starts this far from the edges.
constexpr int DocumentMargin = 4;
// Laid-out lines kept beyond those on screen before the cache starts over.
constexpr size_t ShownCacheLines = 512;
// Layouts of distinct looks kept for lines to come before that cache starts over.
constexpr qsizetype LaidOutCacheLooks = 1024;

// A scroll bar that is painted again only when a change of its range or
// value changes its look. Following the newest line moves both at every
// flush, but beyond a few hundred lines the slider is as short as it gets
// and stays at the bottom: painted again, it would look the same. A flush
// sets the range, then the value; in between the slider stands off the
// bottom, so the look is compared once both are set.
class LogScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    void holdLook() { m_held = true; }
    void releaseLook()
    {
        m_held = false;
        if (look() != m_painted)
            update();
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (!m_held && look() != m_painted)
            QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        m_painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    // What of the range and the value a style paints: the slider, and
    // whether it can move either way.
    struct Look
    {
        QRect slider;
        bool down = false;
        bool up = false;
        bool operator!=(const Look &o) const { return slider != o.slider || down != o.down || up != o.up; }
    };

    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                option.sliderValue < option.maximum, option.sliderValue > option.minimum};
    }

    Look m_painted{QRect(0, 0, -1, -1), true, true}; // nothing painted yet
    bool m_held = false;
};
} // namespace

LogView::LogView(QWidget *parent)
    : QAbstractScrollArea(parent), m_fontProbe(new QTextBrowser(this))
{
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    m_fontProbe->hide();
    m_fontProbe->setObjectName(QStringLiteral("logViewFontProbe"));
    m_fontProbe->setAttribute(Qt::WA_DontShowOnScreen);

    m_flushTimer.setSingleShot(true);
    // A stream's next flush may find nothing: the stream has ended.
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        if (m_pending > 0)
            flush();
    });

    m_indicator = new QToolButton(this);
    m_indicator->setObjectName(QStringLiteral("newLinesIndicator"));
    m_indicator->setCursor(Qt::PointingHandCursor);
    m_indicator->setFocusPolicy(Qt::NoFocus);
    m_indicator->hide();
    connect(m_indicator, &QToolButton::clicked, this, &LogView::scrollToBottom);
    updateFont();
}

LogView::~LogView() = default;

void LogView::setShowTime(bool show)
{
    if (show == m_lines.showsTime())
        return;
    flush();
    m_lines.setShowTime(show);
    clearSelection();
    dropShown();
    updateRange();
    setTop(m_follow ? lastTopLine() : m_top);
    viewport()->update();
}

void LogView::appendLine(const LineLook &look, const LogLines::Tag &tag)
{
    // A view that shows nothing takes the next line in place of its empty
    // first line, as an empty document does.
    if (m_lines.size() == 1 && m_lines.text(m_lines.first()).isEmpty())
        m_lines.clear();
    m_lines.append(look, tag);
    ++m_appendedTotal;
    ++m_pending;
    if (m_maxLines > 0)
        m_lines.trimTo(m_maxLines);
    if (!m_flushTimer.isActive())
        m_flushTimer.start(m_flushIntervalMs);
}

void LogView::flush()
{
    m_flushTimer.stop();
    const qsizetype added = m_pending;
    m_pending = 0;
    if (m_shown.size() > ShownCacheLines)
        dropShown();
    const Screen before{m_top, m_topOffset, m_lines.end() - added};
    m_holdRepaint = true;
    auto *bar = static_cast<LogScrollBar *>(verticalScrollBar());
    bar->holdLook();
    if (m_follow) {
        updateRange();
        setTop(lastTopLine());
    } else {
        m_unseen += added;
        updateRange();
        setTop(m_top, m_topOffset);
    }
    bar->releaseLook();
    m_holdRepaint = false;
    updateIndicator();
    repaintAdded(before);
    // Following, and not a line of what was in view is left: a stream.
    if (m_follow && added > 0 && m_top >= before.end)
        m_flushTimer.start(streamingFlushInterval());
    emit flushed();
}

// Lines that were on screen and stay there are moved, not painted again:
// following, they move up by the height of the lines that left the top, and
// only the rows from the first new line down are painted. Anything else
// (lines gone, a line partly above the top, a move by part of a pixel)
// paints the whole view.
void LogView::repaintAdded(const Screen &before)
{
    // A selection that reaches the new lines shows only now.
    const bool selectionKept = m_anchor.line < 0 || qMax(m_anchor, m_cursor).line < before.end;
    const bool kept = selectionKept && before.offset == 0 && m_topOffset == 0 && m_lines.holds(before.top)
        && m_top >= before.top && m_top < before.end && before.end <= m_lines.end();
    qreal moved = 0;
    qreal added = 0; // from the top, where the first new line goes
    if (kept) {
        for (qint64 n = before.top; n < m_top; ++n)
            moved += shown(n).height();
        for (qint64 n = m_top; n < before.end && added < availableHeight(); ++n)
            added += shown(n).height();
    }
    const int shift = int(moved);
    if (!kept || shift != moved || added >= availableHeight()) {
        viewport()->update();
        return;
    }
    const QRect area = viewport()->rect();
    if (shift > 0)
        viewport()->scroll(0, -shift, area.adjusted(0, DocumentMargin, 0, 0));
    const int from = DocumentMargin + int(std::floor(added));
    if (from < area.bottom() + 1)
        viewport()->update(QRect(0, from, area.width(), area.bottom() + 1 - from));
}

void LogView::setMaximumLineCount(qsizetype count)
{
    m_maxLines = qMax<qsizetype>(0, count);
    if (m_maxLines > 0 && m_lines.size() > m_maxLines) {
        m_lines.trimTo(m_maxLines);
        flush();
    }
}

void LogView::setLines(LogLines &&lines)
{
    lines.renumber(m_lines.end());
    const bool showTime = m_lines.showsTime();
    m_lines = std::move(lines);
    m_lines.setShowTime(showTime);
    if (m_maxLines > 0)
        m_lines.trimTo(m_maxLines);
    m_pending = 0;
    m_unseen = 0;
    clearSelection();
    dropShown();
    updateRange();
    m_top = m_lines.first();
    m_follow = verticalScrollBar()->maximum() == 0;
    setTop(m_top);
    updateIndicator();
    viewport()->update();
    emit cleared();
}

void LogView::clear()
{
    m_lines.clear();
    m_pending = 0;
    m_unseen = 0;
    m_follow = true;
    clearSelection();
    dropShown();
    m_top = m_lines.first();
    m_topOffset = 0;
    updateRange();
    updateIndicator();
    viewport()->update();
    emit cleared();
}

QString LogView::toPlainText() const
{
    return LogExport::plainText(m_lines);
}

QString LogView::toHtml() const
{
    return LogExport::html(m_lines, m_font);
}

qint64 LogView::topLine() const
{
    return qBound(m_lines.first(), m_top, qMax(m_lines.first(), m_lines.end() - 1));
}

void LogView::scrollToBottom()
{
    flush();
    m_follow = true;
    m_unseen = 0;
    setTop(lastTopLine());
    updateIndicator();
}

void LogView::ensureLineVisible(qint64 number, int pos, int length)
{
    if (!m_lines.holds(number))
        return;
    flush();
    // A wrapped line, or one of several rows, may start on screen and hold
    // the text below the bottom edge: its rows are what must be seen.
    const QRectF rows = rectInLine(number, pos, length);
    qreal y = 0;
    if (lineOnScreen(number, y) && y + rows.top() >= 0 && y + rows.bottom() <= availableHeight())
        return;
    showRows(number, rows.top(), rows.bottom());
    afterUserScroll();
}

QRectF LogView::textRect(qint64 number, int pos, int length)
{
    qreal y = 0;
    if (!m_lines.holds(number) || !lineOnScreen(number, y))
        return QRectF();
    return rectInLine(number, pos, length).translated(DocumentMargin, DocumentMargin + y);
}

// Whether the line starts on screen, and where: y from the top of the text.
bool LogView::lineOnScreen(qint64 number, qreal &y)
{
    if (number < topLine())
        return false;
    y = -m_topOffset;
    for (qint64 n = topLine(); n < number && y < availableHeight(); ++n)
        y += shown(n).height();
    return y < availableHeight();
}

// The rows of the line's layout that hold the text, from the line's top
// left; on one row just the text's own extent.
QRectF LogView::rectInLine(qint64 number, int pos, int length)
{
    const Shown &s = shown(number);
    const int size = int(s.text.size());
    const int from = qBound(0, pos, size);
    const int to = qBound(from, pos + qMax(0, length), size);
    const QTextLine first = s.layout().lineForTextPosition(from);
    const QTextLine last = s.layout().lineForTextPosition(qMax(from, to - 1));
    if (!first.isValid() || !last.isValid())
        return QRectF(0, 0, s.width(), s.height());
    if (first.lineNumber() == last.lineNumber()) {
        const qreal left = first.cursorToX(from);
        return QRectF(left, first.y(), first.cursorToX(to) - left, first.height());
    }
    return QRectF(0, first.y(), s.width(), last.y() + last.height() - first.y());
}

// Puts the rows from top to bottom of the line about a third down the
// screen, as far as they fit. Rows deep in a line taller than the screen
// are reached by scrolling that line partly above the top edge.
void LogView::showRows(qint64 number, qreal top, qreal bottom)
{
    const qreal screen = availableHeight();
    const qreal above = qBound(qreal(0), screen - (bottom - top), screen / 3);
    if (top > above) {
        setTop(number, top - above);
        return;
    }
    qint64 first = number;
    qreal y = top; // from the top of line first to the rows
    while (first > m_lines.first() && y + shown(first - 1).height() <= above)
        y += shown(--first).height();
    setTop(first);
}

// --- display --------------------------------------------------------------

LogView::Shown &LogView::shown(qint64 number)
{
    std::unique_ptr<Shown> &entry = m_shown[number];
    if (!entry) {
        entry = std::make_unique<Shown>();
        render(number, *entry);
    }
    if (entry->width() != layoutWidth())
        layOut(*entry);
    return *entry;
}

// The text and formats a text browser makes of the line: rich text through
// the same HTML import, plain text as it is.
void LogView::render(qint64 number, Shown &s)
{
    renderText(number, s);
    // A line of a loaded file may be as long as the file: beyond this it is
    // not laid out, so that showing it never keeps the window waiting.
    if (s.text.size() > ShownCharsLimit) {
        s.text.truncate(ShownCharsLimit);
        s.text += QChar(0x2026);
        for (QTextLayout::FormatRange &r : s.formats)
            r.length = qBound(0, r.length, int(ShownCharsLimit) - r.start);
    }
}

void LogView::renderText(qint64 number, Shown &s)
{
    s.text = m_lines.text(number);
    const QList<LogLines::Run> runs = m_lines.runs(number);
    s.formats = LogExport::formats(runs);
    s.look = QByteArray(reinterpret_cast<const char *>(s.text.utf16()), s.text.size() * qsizetype(sizeof(char16_t)));
    for (const LogLines::Run &run : runs) {
        const qint32 fields[] = {run.start, run.length, qint32(run.foreground), qint32(run.background)};
        s.look.append(reinterpret_cast<const char *>(fields), sizeof(fields));
    }
}

// The lines of a bus repeat (a POLL and its answer, over and over): a line
// that looks as one laid out before takes that layout, at the same width.
void LogView::layOut(Shown &s)
{
    const int width = layoutWidth();
    std::shared_ptr<const LaidOut> &laid = m_laidOut[s.look];
    if (!laid || laid->width != width)
        laid = makeLayout(s, width);
    s.laidOut = laid;
    if (m_laidOut.size() > LaidOutCacheLooks)
        m_laidOut.clear(); // the lines shown keep theirs
}

std::shared_ptr<const LogView::LaidOut> LogView::makeLayout(const Shown &s, int width) const
{
    auto laid = std::make_shared<LaidOut>();
    QTextLayout &layout = laid->layout;
    laid->width = width;
    layout.setText(s.text);
    layout.setFont(m_font);
    layout.setFormats(s.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    laid->height = qMax(y, QFontMetricsF(m_font).lineSpacing());
    return laid;
}

int LogView::layoutWidth() const
{
    return qMax(1, viewport()->width() - 2 * DocumentMargin);
}

qreal LogView::availableHeight() const
{
    return qMax(1, viewport()->height() - 2 * DocumentMargin);
}

// The first line on screen when the newest line ends at the bottom edge.
qint64 LogView::lastTopLine()
{
    qreal height = 0;
    for (qint64 n = m_lines.end() - 1; n >= m_lines.first(); --n) {
        height += shown(n).height();
        if (height > availableHeight())
            return qMin(n + 1, m_lines.end() - 1);
    }
    return m_lines.first();
}

void LogView::updateRange()
{
    QScrollBar *bar = verticalScrollBar();
    m_adjusting = true;
    bar->setRange(0, int(qMin<qint64>(INT_MAX, lastTopLine() - m_lines.first())));
    bar->setPageStep(qMax(1, int(availableHeight() / QFontMetricsF(m_font).lineSpacing())));
    m_adjusting = false;
}

void LogView::setTop(qint64 number, qreal offset)
{
    m_top = qBound(m_lines.first(), number, qMax(m_lines.first(), lastTopLine()));
    // Only the line asked for keeps an offset, and less of it than its height.
    m_topOffset = m_top == number && m_lines.holds(m_top)
        ? qBound(qreal(0), offset, qMax(qreal(0), shown(m_top).height() - 1))
        : 0;
    m_adjusting = true;
    verticalScrollBar()->setValue(int(m_top - m_lines.first()));
    m_adjusting = false;
    if (!m_holdRepaint)
        viewport()->update();
}

void LogView::scrollContentsBy(int, int)
{
    if (!m_adjusting) {
        m_top = m_lines.first() + verticalScrollBar()->value();
        m_topOffset = 0;
        afterUserScroll();
    }
    if (!m_holdRepaint)
        viewport()->update();
}

// Following again at the bottom, holding still anywhere else.
void LogView::afterUserScroll()
{
    QScrollBar *bar = verticalScrollBar();
    m_follow = bar->value() >= bar->maximum();
    if (m_follow)
        m_unseen = 0;
    updateIndicator();
}

void LogView::updateIndicator()
{
    const bool show = !m_follow && m_unseen > 0;
    if (show) {
        m_indicator->setText(m_unseen == 1 ? tr("\u25BC 1 new line below")
                                           : tr("\u25BC %1 new lines below").arg(m_unseen));
        m_indicator->adjustSize();
        placeIndicator();
    }
    m_indicator->setVisible(show);
    if (show)
        m_indicator->raise();
}

void LogView::placeIndicator()
{
    const QRect area = viewport()->geometry();
    m_indicator->move(area.right() - m_indicator->width() - 8, area.bottom() - m_indicator->height() - 8);
}

void LogView::dropShown()
{
    m_shown.clear();
}

void LogView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const qreal top = event->rect().top();
    const qreal bottom = qMin(viewport()->height(), event->rect().bottom() + 1);
    qreal y = DocumentMargin - m_topOffset;
    QList<QTextLayout::FormatRange> selection;
    for (qint64 n = topLine(); m_lines.holds(n) && y < bottom; ++n) {
        Shown &s = shown(n);
        if (y + s.height() <= top) { // above what is painted
            y += s.height();
            continue;
        }
        selection.clear();
        selectionRanges(n, s, selection);
        s.layout().draw(&painter, QPointF(DocumentMargin, y), selection);
        y += s.height();
    }
}

void LogView::selectionRanges(qint64 number, const Shown &s, QList<QTextLayout::FormatRange> &out) const
{
    if (!hasSelection())
        return;
    const Position from = qMin(m_anchor, m_cursor);
    const Position to = qMax(m_anchor, m_cursor);
    if (number < from.line || number > to.line)
        return;
    const int start = number == from.line ? from.pos : 0;
    const int end = number == to.line ? to.pos : int(s.text.size());
    if (end <= start)
        return;
    QTextCharFormat format;
    format.setBackground(palette().brush(QPalette::Highlight));
    format.setForeground(palette().brush(QPalette::HighlightedText));
    out.append({start, end - start, format});
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    if (m_follow)
        setTop(lastTopLine());
    else
        setTop(m_top, m_topOffset);
    placeIndicator();
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateFont();
}

// The style sheet names the text browser; the probe, a hidden text browser
// inside the view, takes the font the style sheet gives one.
void LogView::updateFont()
{
    m_fontProbe->setFont(font());
    m_fontProbe->ensurePolished();
    const QFont font = m_fontProbe->font();
    if (font == m_font)
        return;
    m_font = font;
    m_laidOut.clear();
    dropShown();
    updateRange();
    setTop(m_follow ? lastTopLine() : m_top);
}

// --- keys, mouse, selection -----------------------------------------------

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event->key() == Qt::Key_End) {
        scrollToBottom();
    } else if (event->key() == Qt::Key_Home) {
        setTop(m_lines.first());
        afterUserScroll();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

LogView::Position LogView::hit(const QPoint &point)
{
    qreal y = DocumentMargin - m_topOffset;
    qint64 n = topLine();
    if (m_lines.isEmpty())
        return {};
    if (point.y() < y)
        return {n, 0};
    for (; m_lines.holds(n); ++n) {
        Shown &s = shown(n);
        if (point.y() < y + s.height() || n == m_lines.end() - 1) {
            const qreal inLine = point.y() - y;
            for (int i = 0; i < s.layout().lineCount(); ++i) {
                const QTextLine line = s.layout().lineAt(i);
                if (inLine < line.y() + line.height() || i == s.layout().lineCount() - 1) {
                    if (inLine >= s.height())
                        return {n, int(s.text.size())};
                    return {n, line.xToCursor(point.x() - DocumentMargin)};
                }
            }
            return {n, 0};
        }
        y += s.height();
    }
    return {};
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const Position at = hit(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier) || m_anchor.line < 0)
        m_anchor = at;
    m_cursor = at;
    m_selecting = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    const QPoint p = event->position().toPoint();
    // Dragging past an edge scrolls on.
    if (p.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_cursor = hit(p);
    viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_selecting = false;
    QClipboard *clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Position at = hit(event->position().toPoint());
    if (at.line < 0)
        return;
    const QString text = shown(at.line).text;
    const auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    int from = at.pos, to = at.pos;
    while (from > 0 && isWord(text[from - 1]))
        --from;
    while (to < text.size() && isWord(text[to]))
        ++to;
    setSelection({at.line, from}, {at.line, to});
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &LogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu.addAction(tr("Select All"), this, &LogView::selectAll)->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void LogView::setSelection(Position anchor, Position cursor)
{
    m_anchor = anchor;
    m_cursor = cursor;
    viewport()->update();
}

void LogView::clearSelection()
{
    m_anchor = m_cursor = Position();
    viewport()->update();
}

bool LogView::hasSelection() const
{
    return m_anchor.line >= 0 && !(m_anchor == m_cursor) && m_lines.holds(qMax(m_anchor, m_cursor).line);
}

void LogView::selectAll()
{
    if (m_lines.isEmpty())
        return;
    const qint64 last = m_lines.end() - 1;
    setSelection({m_lines.first(), 0}, {last, int(m_lines.plain(last).size())});
}

// The selected text as a text browser copies it: one line per paragraph,
// breaks inside a line as line ends, no-break spaces as blanks.
QString LogView::selectedText() const
{
    if (!hasSelection())
        return QString();
    const Position from = qMax(qMin(m_anchor, m_cursor), Position {m_lines.first(), 0});
    const Position to = qMax(m_anchor, m_cursor);
    QString text;
    for (qint64 n = from.line; n <= to.line; ++n) {
        const QString line = m_lines.plain(n);
        const int start = n == from.line ? from.pos : 0;
        const int end = n == to.line ? to.pos : int(line.size());
        if (n > from.line)
            text += QLatin1Char('\n');
        text += QStringView(line).mid(start, qMax(0, end - start));
    }
    return text;
}

void LogView::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}
