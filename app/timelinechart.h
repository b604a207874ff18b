#pragma once

#include "session/timeline.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

// The session at a glance, above the events: one bar per display step
// (1 s for a short session, up to an hour or a day so that a night fits),
// the messages stacked per device in the devices' line colours, and above
// the bars a row of red marks for the steps with errors and one of orange
// marks for those with warnings. A mark is never narrower than a few pixels,
// so a single error in a night stands out; where a step with errors has
// room above its bar, its column is tinted red. A tooltip tells each step's
// counts; a click names the moment it begins (momentClicked).
class TimelineChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinimumBarPx = 2;
    static constexpr int MaximumBarPx = 16;

    explicit TimelineChart(const Timeline *timeline, QWidget *parent = nullptr);

    // Sums the timeline anew if it has moved since, and repaints.
    void refresh();

    // The display step in seconds and the steps as drawn, oldest first.
    qint64 step() const { return m_step; }
    const std::vector<Timeline::Bucket> &buckets() const { return m_bins; }
    // The step of bars no more than maxBars for a span of seconds (one of
    // 1, 2, 5, 10, 30 s, 1, 2, 5, 10, 30 min, 1, 2, 6, 12 h, then days).
    static qint64 stepFor(qint64 spanSeconds, int maxBars);
    // "10 s", "1 min", "6 h", "1 day".
    static QString stepText(qint64 step);

    // The area of the bars; a step's column; the step under x, -1 for none.
    QRect plotRect() const;
    // The rows of the marks above the bars.
    QRect errorRow() const;
    QRect warningRow() const;
    QRectF columnRect(int bucket) const;
    int bucketAt(int x) const;
    // What a step's tooltip says.
    QString describe(int bucket) const;

    static QColor laneColour(int lane);
    static QString laneName(int lane);
    static QColor errorColour();
    static QColor warningColour();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The moment a step begins, µs since 1970 UTC, clicked.
    void momentClicked(qint64 timeUs);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebin();
    void updateChanged(const std::vector<Timeline::Bucket> &before, qint64 stepBefore, quint64 peakBefore);
    bool touches(int bucket, const QRect &dirty) const;
    qreal barWidth() const;
    void paintAxis(class QPainter &p, const QRect &plot) const;
    void paintMarks(QPainter &p, const QRect &dirty) const;
    void paintBars(QPainter &p, const QRect &plot, const QRect &dirty) const;

    const Timeline *m_timeline;
    quint64 m_binnedRevision = ~quint64(0);
    int m_binnedWidth = -1;
    qint64 m_step = 1;
    qint64 m_offset = 0; // of the local clock from UTC, seconds, at the first step
    std::vector<Timeline::Bucket> m_bins;
    quint64 m_peak = 0;
};
