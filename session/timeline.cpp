#include "session/timeline.h"

#include "session/events.h"

#include <algorithm>

namespace {
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
} // namespace

quint64 Timeline::Bucket::total() const
{
    quint64 n = 0;
    for (quint32 m : messages)
        n += m;
    return n;
}

Timeline::Timeline(qsizetype capacity) : m_capacity(qMax<qsizetype>(1, capacity)) {}

void Timeline::event(qint64 timeUs, quint8 severity)
{
    const auto s = Event::Severity(severity);
    if (s == Event::Severity::Note)
        return;
    if (Bucket *b = at(timeUs)) {
        ++(s == Event::Severity::Error ? b->errors : b->warnings);
        ++m_revision;
    }
}

void Timeline::clear()
{
    m_seconds.clear();
    m_newest = nullptr;
    ++m_revision;
}

// The bucket of the second of timeUs, made if need be; null without a time,
// or for a second older than all kept once the timeline is full.
Timeline::Bucket *Timeline::find(qint64 timeUs)
{
    if (timeUs <= 0)
        return nullptr;
    const qint64 second = timeUs / 1000000;
    if (m_seconds.empty() || m_seconds.back().start < second) {
        if (qsizetype(m_seconds.size()) == m_capacity)
            m_seconds.pop_front();
        m_seconds.push_back(Bucket{second, {}, 0, 0});
    }
    if (m_seconds.back().start == second) {
        // A deque's push and pop at its ends leave the other elements where they are.
        m_newest = &m_seconds.back();
        m_newestFromUs = second * 1000000;
        return m_newest;
    }
    // The PC's clock was set back: the second goes in its place.
    if (qsizetype(m_seconds.size()) == m_capacity) {
        if (second < m_seconds.front().start)
            return nullptr;
        m_seconds.pop_front();
    }
    m_newest = nullptr; // an insert in the middle moves the elements
    auto place = std::lower_bound(m_seconds.begin(), m_seconds.end(), second,
                                  [](const Bucket &b, qint64 s) { return b.start < s; });
    if (place == m_seconds.end() || place->start != second)
        place = m_seconds.insert(place, Bucket{second, {}, 0, 0});
    return &*place;
}

qint64 Timeline::binStart(qint64 second, qint64 step, qint64 offsetSeconds)
{
    step = qMax<qint64>(1, step);
    return floorDiv(second + offsetSeconds, step) * step - offsetSeconds;
}

std::vector<Timeline::Bucket> Timeline::binned(qint64 step, qint64 offsetSeconds) const
{
    std::vector<Bucket> bins;
    if (m_seconds.empty())
        return bins;
    step = qMax<qint64>(1, step);
    const qint64 first = binStart(firstSecond(), step, offsetSeconds);
    const qint64 count = (binStart(lastSecond(), step, offsetSeconds) - first) / step + 1;
    bins.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        bins[size_t(i)].start = first + i * step;
    for (const Bucket &s : m_seconds) {
        Bucket &b = bins[size_t((s.start - first) / step)];
        for (int lane = 0; lane < Lanes; ++lane)
            b.messages[size_t(lane)] += s.messages[size_t(lane)];
        b.errors += s.errors;
        b.warnings += s.warnings;
    }
    return bins;
}
