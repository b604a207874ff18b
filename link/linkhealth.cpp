/*
 * Derives a frame rate, the totals since Connect and the time of the last fault from the
 * receiver's running counters. begin() keeps the starting totals, sample() compares the new ones
 * with the sample before, and the texts show the last sample minus the start, so they change only
 * with a sample or a new begin().
 */
#include "link/linkhealth.h"

void LinkHealth::begin(const FrameReceiver::Counters &totals, qint64 nowMs)
{
    m_begin = m_last = totals;
    m_lastMs = nowMs;
    m_lastFaultMs = -1;
    m_framesPerSecond = 0;
}

void LinkHealth::sample(const FrameReceiver::Counters &totals, qint64 nowMs)
{
    // Without a begin(), the first sample becomes the starting point and gives no rate.
    if (m_lastMs < 0) {
        begin(totals, nowMs);
        return;
    }
    // Must come before m_last is replaced, or no rise would show.
    if (faults(totals) > faults(m_last))
        m_lastFaultMs = nowMs;
    const qint64 elapsed = nowMs - m_lastMs;
    // 180 more frames in 1500 ms give 120 a second; with no time elapsed the former rate stays,
    // which avoids dividing by zero.
    if (elapsed > 0)
        m_framesPerSecond = double(totals.frames - m_last.frames) * 1000.0 / double(elapsed);
    m_last = totals;
    m_lastMs = nowMs;
}

QString LinkHealth::text() const
{
    const FrameReceiver::Counters c = sinceBegin();
    return QStringLiteral("%1 frames/s, %2 bad, %3 given up")
        .arg(qRound64(m_framesPerSecond))
        .arg(c.badFrames())
        .arg(c.givenUp);
}

QString LinkHealth::toolTip() const
{
    const FrameReceiver::Counters c = sinceBegin();
    return QStringLiteral("Since Connect:\n"
                          "good frames: %1\n"
                          "bad check bytes: %2\n"
                          "bad trailers: %3\n"
                          "frames given up: %4 (%5 bytes had come)\n"
                          "noise bytes skipped: %6")
        .arg(c.frames)
        .arg(c.badChecks)
        .arg(c.badTrailers)
        .arg(c.givenUp)
        .arg(c.givenUpBytes)
        .arg(c.noiseBytes);
}

FrameReceiver::Counters LinkHealth::difference(const FrameReceiver::Counters &a, const FrameReceiver::Counters &b)
{
    FrameReceiver::Counters d;
    d.frames = a.frames - b.frames;
    d.badChecks = a.badChecks - b.badChecks;
    d.badTrailers = a.badTrailers - b.badTrailers;
    d.givenUp = a.givenUp - b.givenUp;
    d.givenUpBytes = a.givenUpBytes - b.givenUpBytes;
    d.noiseBytes = a.noiseBytes - b.noiseBytes;
    return d;
}
