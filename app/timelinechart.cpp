/*
 * Draws a session's messages, errors and warnings over time, and turns a hover or click back into
 * a step. refresh() compares the timeline's revision and the widget's width with those last used;
 * when either differs, rebin() picks a step, fetches the bins and finds the peak. Painting,
 * tooltips and clicks read these stored bins, so they show nothing newer until refresh() runs
 * again. Painting, hit testing and partial repaints share the geometry of plotRect(), barWidth()
 * and columnRect(), so a change there must suit all three.
 */
#include "app/timelinechart.h"

#include "base/recordtext.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {
// The rows of the chart from its top: the caption, the marks of errors and
// of warnings, the bars, the time axis.
constexpr int LeftMargin = 58;
constexpr int RightMargin = 8;
constexpr int CaptionHeight = 16;
constexpr int MarkRowHeight = 9;
// The rows are stacked by sums: errors at 16 + 2 = 18, warnings at 18 + 9 + 3 = 30, bars at 30 + 9
// + 3 = 42.
constexpr int ErrorRowTop = CaptionHeight + 2;
constexpr int WarningRowTop = ErrorRowTop + MarkRowHeight + 3;
constexpr int PlotTop = WarningRowTop + MarkRowHeight + 3;
constexpr int AxisHeight = 18;
// Also the margin by which updateChanged() and touches() widen a column, because a mark may stick
// out of it.
constexpr int MinimumMarkPx = 4;
constexpr int LabelGapPx = 16;

// Ascending, because stepFor() takes the first that fits. Each divides a day, so labels a whole
// number of days apart always fall on a step.
const qint64 Steps[] = {1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600, 7200, 21600, 43200, 86400};
constexpr qint64 Day = 86400;
// Where the time axis may have its labels, in seconds of the local clock.
const qint64 LabelSteps[] = {1,    2,    5,    10,   15,   30,    60,    120,   300,
                             600,  900,  1800, 3600, 7200, 10800, 21600, 43200, Day};

// The lanes from the bottom of a bar up: the devices, then the rest.
const int LaneOrder[] = {1, 2, 3, 4, Timeline::OtherLane};

QString counted(quint64 n, const char *one, const char *many)
{
    return n == 1 ? TimelineChart::tr(one) : TimelineChart::tr(many).arg(n);
}

QString clock(qint64 second, const QString &format)
{
    return QDateTime::fromSecsSinceEpoch(second).toString(format); // local time
}
} // namespace

TimelineChart::TimelineChart(const Timeline *timeline, QWidget *parent) : QWidget(parent), m_timeline(timeline)
{
    setObjectName(QStringLiteral("timelineChart"));
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt then doesn't clear the background, so paintEvent() has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TimelineChart::sizeHint() const
{
    return QSize(600, 120);
}

QSize TimelineChart::minimumSizeHint() const
{
    return QSize(LeftMargin + RightMargin + 120, 120);
}

qint64 TimelineChart::stepFor(qint64 spanSeconds, int maxBars)
{
    // At least two, as the day formula below divides by maxBars - 1.
    maxBars = qMax(2, maxBars);
    // Rounds the span up to whole steps and adds one, since a span that begins inside a step
    // touches one more. For 28800 s and 267 bars, 60 s needs 481 and fails, 120 s needs 241 and is
    // taken.
    const auto fits = [&](qint64 step) { return (spanSeconds + step - 1) / step + 1 <= maxBars; };
    for (qint64 step : Steps) {
        if (fits(step))
            return step;
    }
    // Days: as many as it takes.
    const qint64 days = (spanSeconds + Day * (maxBars - 1) - 1) / (Day * (maxBars - 1));
    // With 25 days and 11 bars, 25 / 10 rounds up to 3 days, which needs 9 + 1 bars.
    return qMax<qint64>(1, days) * Day;
}

QString TimelineChart::stepText(qint64 step)
{
    // The largest unit that divides the step evenly wins, so 7200 gives 2 h but 5400 gives 90 min.
    if (step % Day == 0)
        return step == Day ? tr("1 day") : tr("%1 days").arg(step / Day);
    if (step % 3600 == 0)
        return tr("%1 h").arg(step / 3600);
    if (step % 60 == 0)
        return tr("%1 min").arg(step / 60);
    return tr("%1 s").arg(step);
}

QColor TimelineChart::laneColour(int lane)
{
    static const LineColour colours[] = {LineColour::Black, LineColour::Green, LineColour::Blue, LineColour::Brown,
                                         LineColour::Magenta};
    if (lane <= Timeline::OtherLane || lane >= Timeline::Lanes)
        return QColor(0x9E, 0x9E, 0x9E); // grey: not a device's colour
    return QColor::fromRgba(RecordText::colourRgb(colours[lane]));
}

QString TimelineChart::laneName(int lane)
{
    static const char *const names[] = {"other", "coin changer", "bill validator", "cashless 1", "cashless 2"};
    return lane >= 0 && lane < Timeline::Lanes ? tr(names[lane]) : QString();
}

QColor TimelineChart::errorColour()
{
    return QColor(0xE0, 0x00, 0x00);
}

QColor TimelineChart::warningColour()
{
    return QColor(0xFF, 0x8C, 0x00);
}

QRect TimelineChart::plotRect() const
{
    // Held to at least 1 x 1, so a widget smaller than its margins still gives a valid area.
    return QRect(LeftMargin, PlotTop, qMax(1, width() - LeftMargin - RightMargin),
                 qMax(1, height() - PlotTop - AxisHeight));
}

QRect TimelineChart::errorRow() const
{
    return QRect(LeftMargin, ErrorRowTop, plotRect().width(), MarkRowHeight);
}

QRect TimelineChart::warningRow() const
{
    return QRect(LeftMargin, WarningRowTop, plotRect().width(), MarkRowHeight);
}

qreal TimelineChart::barWidth() const
{
    if (m_bins.empty())
        return 0;
    // Few bins leave the right of the plot empty: 10 bins in 534 px would get 53 px each, but are
    // held to 16 and fill 160.
    return qMin<qreal>(MaximumBarPx, qreal(plotRect().width()) / qreal(m_bins.size()));
}

QRectF TimelineChart::columnRect(int bucket) const
{
    const QRect plot = plotRect();
    const qreal w = barWidth();
    // Reaches from the error marks to the foot of the bars. The + 1 is there because
    // QRect::bottom() is the last row inside, not the edge.
    return QRectF(plot.left() + bucket * w, ErrorRowTop, w, plot.bottom() - ErrorRowTop + 1);
}

int TimelineChart::bucketAt(int x) const
{
    const qreal w = barWidth();
    if (w <= 0)
        return -1;
    const qreal at = (x - plotRect().left()) / w;
    // Tested before the cast, which would turn -0.5 into 0 and claim the first step for a point
    // left of the plot. With 4 px bars, x = 70 gives (70 - 58) / 4 = 3.
    return at >= 0 && at < qreal(m_bins.size()) ? int(at) : -1;
}

void TimelineChart::refresh()
{
    // The width counts as well as the revision, since it decides how many bars fit and so the
    // step.
    if (m_timeline->revision() == m_binnedRevision && width() == m_binnedWidth)
        return;
    // Taken before rebin(), which overwrites the width, the bins, the step and the peak.
    const bool sameWidth = width() == m_binnedWidth;
    const std::vector<Timeline::Bucket> before = std::move(m_bins);
    const qint64 stepBefore = m_step;
    const quint64 peakBefore = m_peak;
    rebin();
    if (sameWidth)
        updateChanged(before, stepBefore, peakBefore);
    else
        update();
}

// While the steps, their number and the peak stay, only the caption and the
// columns of the steps that changed are drawn again (while traffic flows,
// the newest one): the rest of the chart would come out the same.
void TimelineChart::updateChanged(const std::vector<Timeline::Bucket> &before, qint64 stepBefore,
                                  quint64 peakBefore)
{
    // A new peak rescales the bars; a new step, count or start moves the columns. The empty test
    // must precede front(), and equal sizes mean the old bins aren't empty either.
    if (m_step != stepBefore || m_peak != peakBefore || m_bins.size() != before.size() || m_bins.empty()
        || m_bins.front().start != before.front().start) {
        update();
        return;
    }
    QRect dirty;
    for (size_t i = 0; i < m_bins.size(); ++i) {
        // Widened at the sides because a mark on a 2 px column is 4 px wide and reaches into its
        // neighbours.
        if (!(m_bins[i] == before[i]))
            dirty |= columnRect(int(i)).toAlignedRect().adjusted(-MinimumMarkPx, 0, MinimumMarkPx, 0);
    }
    // No bin differs, so the sums in the caption haven't moved either.
    if (dirty.isEmpty())
        return;
    update(dirty);
    update(QRect(0, 0, width(), CaptionHeight));
}

// Whether a step's column, its mark or its tint reach into the area.
bool TimelineChart::touches(int bucket, const QRect &dirty) const
{
    const QRectF column = columnRect(bucket);
    return column.right() + MinimumMarkPx >= dirty.left() && column.left() - MinimumMarkPx <= dirty.right() + 1;
}

void TimelineChart::rebin()
{
    // Recorded before the return for an empty timeline, which would otherwise look changed at each
    // refresh().
    m_binnedRevision = m_timeline->revision();
    m_binnedWidth = width();
    m_bins.clear();
    m_peak = 0;
    m_step = 1;
    if (m_timeline->isEmpty())
        return;
    const qint64 first = m_timeline->firstSecond();
    // The + 1 counts both end seconds. A plot of 534 px allows 534 / 2 = 267 bars.
    m_step = stepFor(m_timeline->lastSecond() - first + 1, plotRect().width() / MinimumBarPx);
    // Steps begin on the local clock's minutes and hours.
    m_offset = QDateTime::fromSecsSinceEpoch(first).offsetFromUtc();
    // paintAxis() finds the bins to label with this same offset, so the two must agree.
    m_bins = m_timeline->binned(m_step, m_offset);
    for (const Timeline::Bucket &b : m_bins)
        m_peak = qMax(m_peak, b.total());
}

QString TimelineChart::describe(int bucket) const
{
    // The -1 of bucketAt() ends here, and the empty text makes event() hide the tooltip.
    if (bucket < 0 || bucket >= int(m_bins.size()))
        return QString();
    const Timeline::Bucket &b = m_bins[size_t(bucket)];
    // Once the first and last steps begin a day or more apart, a time alone would be ambiguous.
    const bool days = m_bins.back().start - m_bins.front().start >= Day;
    const QString format = days ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm:ss");
    QString text = tr("%1 to %2 (%3)").arg(clock(b.start, format), clock(b.start + m_step, QStringLiteral("HH:mm:ss")),
                                          stepText(m_step));
    QStringList lanes;
    for (int lane : LaneOrder) {
        if (b.messages[size_t(lane)])
            lanes << QStringLiteral("%1 %2").arg(laneName(lane)).arg(b.messages[size_t(lane)]);
    }
    text += QLatin1Char('\n') + counted(b.total(), "1 message", "%1 messages");
    if (!lanes.isEmpty())
        text += QStringLiteral(": ") + lanes.join(QStringLiteral(", "));
    text += QLatin1Char('\n') + counted(b.errors, "1 error", "%1 errors") + QStringLiteral(", ")
        + counted(b.warnings, "1 warning", "%1 warnings");
    return text + QLatin1Char('\n') + tr("Click to go to its first line");
}

bool TimelineChart::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const QString text = describe(bucketAt(help->pos().x()));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

void TimelineChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can call for another step, so the bins are summed again here.
    refresh();
}

void TimelineChart::mousePressEvent(QMouseEvent *event)
{
    const int bucket = bucketAt(int(event->position().x()));
    // Bins count in seconds, the signal in microseconds: a start of 5 goes out as 5000000.
    if (event->button() == Qt::LeftButton && bucket >= 0)
        emit momentClicked(m_bins[size_t(bucket)].start * 1000000);
    QWidget::mousePressEvent(event);
}

void TimelineChart::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRect plot = plotRect();
    p.fillRect(plot, QColor(Qt::white));
    p.setPen(QColor(0xB0, 0xB0, 0xB0));
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    QFont small = font();
    // A font sized in pixels reports a point size of -1, which the lower bound turns into 6.
    small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.85));
    p.setFont(small);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, ErrorRowTop - 2, LeftMargin - 4, MarkRowHeight + 4), Qt::AlignRight | Qt::AlignVCenter,
               tr("errors"));
    p.drawText(QRect(0, WarningRowTop - 2, LeftMargin - 4, MarkRowHeight + 4), Qt::AlignRight | Qt::AlignVCenter,
               tr("warnings"));

    // Past this return there is at least one bin, which front(), back() and the division by the
    // bar width in paintAxis() rely on.
    if (m_bins.empty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(plot, Qt::AlignCenter, tr("No messages with arrival times yet"));
        return;
    }
    quint64 errors = 0, warnings = 0;
    for (const Timeline::Bucket &b : m_bins) {
        errors += b.errors;
        warnings += b.warnings;
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, plot.top(), LeftMargin - 4, 14), Qt::AlignRight | Qt::AlignTop, QString::number(m_peak));
    p.drawText(QRect(0, plot.bottom() - 14, LeftMargin - 4, 14), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("0"));
    p.drawText(QRect(LeftMargin, 0, plot.width(), CaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
               tr("Messages per %1 (peak %2), %3 to %4")
                   .arg(stepText(m_step))
                   .arg(m_peak)
                   .arg(clock(m_bins.front().start, QStringLiteral("HH:mm:ss")),
                        clock(m_bins.back().start + m_step, QStringLiteral("HH:mm:ss"))));
    p.setPen(errors ? errorColour() : palette().color(QPalette::WindowText));
    p.drawText(QRect(LeftMargin, 0, plot.width(), CaptionHeight), Qt::AlignRight | Qt::AlignVCenter,
               counted(errors, "1 error", "%1 errors") + QStringLiteral(", ")
                   + counted(warnings, "1 warning", "%1 warnings"));

    // The caption's row spans the chart: the columns to draw are those of the rest.
    const QRect dirty = event->region().intersected(QRect(0, ErrorRowTop, width(), height())).boundingRect();
    // When only the caption is repainted, this rectangle is empty and touches() rejects the
    // columns.
    paintBars(p, plot, dirty);
    paintMarks(p, dirty);
    if (dirty.bottom() > plot.bottom())
        paintAxis(p, plot);
}

void TimelineChart::paintBars(QPainter &p, const QRect &plot, const QRect &dirty) const
{
    const qreal w = barWidth();
    // From 4 px on, a pixel is left free between bars; thinner ones need their full width.
    const qreal gap = w >= 4 ? 1 : 0;
    // One less than the plot, so a bar at the peak ends on the top row: with 60 rows, 101 - 59 =
    // 42.
    const qreal height = plot.height() - 1;
    for (size_t i = 0; i < m_bins.size(); ++i) {
        if (!touches(int(i), dirty))
            continue;
        const Timeline::Bucket &b = m_bins[i];
        const qreal x = plot.left() + qreal(i) * w;
        if (b.errors) // behind the bar: the room above it shows the step among the others
            p.fillRect(QRectF(x, plot.top(), qMax<qreal>(w, MinimumBarPx), plot.height()),
                       QColor(0xFF, 0x00, 0x00, 0x30));
        // A peak of 0 gives no scale to divide by; the tint has been drawn by then.
        if (m_peak == 0)
            continue;
        quint64 below = 0;
        for (int lane : LaneOrder) {
            const quint32 n = b.messages[size_t(lane)];
            if (!n)
                continue;
            // Both edges are rounded from the running sum, not from each lane's own height, so
            // lanes meet without gaps. At a peak of 10 and 59 px, lanes of 3 and 2 messages end at
            // 18 and 30 px.
            const qreal bottom = plot.bottom() - std::round(qreal(below) * height / qreal(m_peak));
            below += n;
            const qreal top = plot.bottom() - std::round(qreal(below) * height / qreal(m_peak));
            // At least a pixel: a device's one message in a busy step still shows.
            p.fillRect(QRectF(x, qMin(top, bottom - 1), qMax<qreal>(w - gap, 1), qMax<qreal>(bottom - top, 1)),
                       laneColour(lane));
        }
    }
}

void TimelineChart::paintMarks(QPainter &p, const QRect &dirty) const
{
    const qreal w = barWidth();
    const qreal mark = qMax<qreal>(w, MinimumMarkPx);
    for (size_t i = 0; i < m_bins.size(); ++i) {
        if (!touches(int(i), dirty))
            continue;
        // Centred on the column, so a 4 px mark on a 2 px column overhangs by a pixel on each
        // side.
        const qreal x = columnRect(int(i)).center().x() - mark / 2;
        if (m_bins[i].errors)
            p.fillRect(QRectF(x, errorRow().top(), mark, MarkRowHeight), errorColour());
        if (m_bins[i].warnings)
            p.fillRect(QRectF(x, warningRow().top(), mark, MarkRowHeight), warningColour());
    }
}

void TimelineChart::paintAxis(QPainter &p, const QRect &plot) const
{
    const bool days = m_bins.back().start - m_bins.front().start >= Day;
    const QString format = m_step >= Day ? QStringLiteral("MM-dd")
        : days                           ? QStringLiteral("MM-dd HH:mm")
        : m_step >= 60                   ? QStringLiteral("HH:mm")
                                         : QStringLiteral("HH:mm:ss");
    const qreal w = barWidth();
    const int labelWidth = p.fontMetrics().horizontalAdvance(clock(m_bins.front().start, format)) + LabelGapPx;
    // A label at each round time of the clock that leaves room for the text.
    const qint64 needed = qint64(std::ceil(labelWidth / w)) * m_step;
    qint64 every = 0;
    for (qint64 s : LabelSteps) {
        // It must be a multiple of the step, or labels would fall between bins: 15 s is passed
        // over with 10 s steps.
        if (s >= needed && s % m_step == 0) {
            every = s;
            break;
        }
    }
    if (every == 0)
        every = (needed + Day - 1) / Day * Day;
    p.setPen(palette().color(QPalette::WindowText));
    for (size_t i = 0; i < m_bins.size(); ++i) {
        const qint64 start = m_bins[i].start;
        // Bin starts are UTC but the round times are local: two hours east, 79200 + 7200 = 86400
        // counts as midnight.
        if ((start + m_offset) % every != 0)
            continue;
        const qreal x = plot.left() + qreal(i) * w;
        // Starts ascend, so once a label runs over the right edge the later ones would too.
        if (x + labelWidth - LabelGapPx > width())
            break;
        p.drawLine(QPointF(x, plot.bottom() + 1), QPointF(x, plot.bottom() + 4));
        p.drawText(QRectF(x, plot.bottom() + 3, labelWidth, AxisHeight - 3), Qt::AlignLeft | Qt::AlignTop,
                   clock(start, format));
    }
}
