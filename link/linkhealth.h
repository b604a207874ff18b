#pragma once

#include "link/framereceiver.h"

#include <QString>
#include <QtGlobal>

// The link's health since Connect, as the status bar shows it: the good
// frames per second of the last sample, the bad frames and frames given up,
// every counter for a tool-tip, and whether faults (bad or given-up frames)
// rose within the last FaultWindowMs. Fed the receiver's running totals; no
// timers and no widgets of its own.
class LinkHealth
{
public:
    static constexpr qint64 FaultWindowMs = 10000;

    // Connect: the totals from which on the link is counted.
    void begin(const FrameReceiver::Counters &totals, qint64 nowMs);
    // The totals now (once a second or so).
    void sample(const FrameReceiver::Counters &totals, qint64 nowMs);

    FrameReceiver::Counters sinceBegin() const { return difference(m_last, m_begin); }
    double framesPerSecond() const { return m_framesPerSecond; }
    bool faultsRecently(qint64 nowMs) const { return m_lastFaultMs >= 0 && nowMs - m_lastFaultMs < FaultWindowMs; }

    // "120 frames/s, 0 bad, 0 given up"
    QString text() const;
    // Every counter since Connect, one a line.
    QString toolTip() const;

private:
    static FrameReceiver::Counters difference(const FrameReceiver::Counters &a, const FrameReceiver::Counters &b);
    static qint64 faults(const FrameReceiver::Counters &c) { return c.badFrames() + c.givenUp; }

    FrameReceiver::Counters m_begin;
    FrameReceiver::Counters m_last;
    qint64 m_lastMs = -1;
    qint64 m_lastFaultMs = -1;
    double m_framesPerSecond = 0;
};
