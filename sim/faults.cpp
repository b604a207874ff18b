/*
 * Builds the link bytes of one frame: noise in front, then the frame with at most one kind of
 * damage. Planned faults follow a running frame count, and queued ones are used up by the next
 * frames.
 */
#include "sim/faults.h"

#include "link/adapterframe.h"

FaultInjector::FaultInjector(const FaultPlan &plan, quint32 seed) : m_plan(plan), m_random(seed) {}

QByteArray FaultInjector::noise(int count)
{
    QByteArray out;
    out.reserve(count);
    while (out.size() < count) {
        // A drawn header byte is discarded and drawn again, so the result still has exactly
        // `count` bytes.
        const char b = char(m_random.bounded(256));
        if (quint8(b) != AdapterFrame::Header1)
            out.append(b);
    }
    noiseInjected += count;
    return out;
}

QByteArray FaultInjector::corruptCheck(QByteArray frame)
{
    // The check byte is third from the end. Frames shorter than 7 bytes pass unchanged.
    const int pos = int(frame.size()) - 3;
    if (pos >= 4)
        frame[pos] = char(frame[pos] ^ 0x5A);
    return frame;
}

QByteArray FaultInjector::corruptLength(QByteArray frame)
{
    if (frame.size() >= 4)
        frame[2] = char(frame[2] ^ 0x04);
    return frame;
}

QByteArray FaultInjector::apply(const QByteArray &frame)
{
    // Counted before the tests, so an interval of 3 hits frames 3, 6 and 9.
    ++m_frames;
    QByteArray out;
    int noiseCount = m_queuedNoise;
    m_queuedNoise = 0;
    if (due(m_plan.noiseEvery, m_frames))
        noiseCount += m_plan.noiseBytes;
    if (noiseCount > 0)
        out = noise(noiseCount);

    QByteArray body = frame;
    const bool queued = !m_queued.isEmpty();
    const FrameFault fault = queued ? m_queued.takeFirst() : CorruptCheck;
    if ((queued && fault == CorruptCheck) || due(m_plan.corruptCheckEvery, m_frames)) {
        body = corruptCheck(body);
        ++checksCorrupted;
    } else if ((queued && fault == CorruptLength) || due(m_plan.corruptLengthEvery, m_frames)) {
        body = corruptLength(body);
        ++lengthsCorrupted;
    }
    return out + body;
}
