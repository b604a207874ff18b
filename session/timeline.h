#pragma once

#include "base/logrecord.h"

#include <array>
#include <deque>
#include <vector>

// The session over time, for the strip chart above the events: per second of
// arrival, the messages per MDB device and the errors and warnings among the
// events (the link's too, as the event log reports them). Fed with every
// record, hidden ones too, and every event; what has no arrival time (a
// record made without one) has no place in it. Only the seconds with
// something in them are kept, so a quiet night costs nothing. No widgets: the
// chart sums the seconds into its own display step (binned).
class Timeline
{
public:
    // Lane 0: messages of no device and of the other buses; lanes 1 to 4:
    // the MDB devices in the order of Mdb::Device.
    static constexpr int Lanes = Mdb::DeviceCount;
    static constexpr int OtherLane = 0;
    // Seconds kept, the oldest leave first: a week of seconds that all hold something.
    static constexpr qsizetype DefaultCapacity = 7 * 24 * 3600;

    struct Bucket
    {
        qint64 start = 0; // seconds since 1970 UTC
        std::array<quint32, Lanes> messages{};
        quint32 errors = 0;
        quint32 warnings = 0;

        quint64 total() const;
        bool operator==(const Bucket &o) const
        {
            return start == o.start && messages == o.messages && errors == o.errors && warnings == o.warnings;
        }
    };

    explicit Timeline(qsizetype capacity = DefaultCapacity);

    // Inline: every record comes here, and nearly always to the newest second.
    void record(const LogRecord &record)
    {
        const int lane = record.mode == BusModes::Mdb ? int(record.mdb.device) : OtherLane;
        if (Bucket *b = at(record.timeUs)) {
            ++b->messages[size_t(lane < Lanes ? lane : OtherLane)];
            ++m_revision;
        }
    }
    // An event by its arrival time and severity (quint8 of Event::Severity).
    void event(qint64 timeUs, quint8 severity);
    // Starts afresh (Clear, a replay's new session).
    void clear();

    // Grows with every change; a chart redraws when it has moved.
    quint64 revision() const { return m_revision; }
    // The seconds with something in them, oldest first.
    const std::deque<Bucket> &seconds() const { return m_seconds; }
    bool isEmpty() const { return m_seconds.empty(); }
    // The first and the last second held; 0 while empty.
    qint64 firstSecond() const { return m_seconds.empty() ? 0 : m_seconds.front().start; }
    qint64 lastSecond() const { return m_seconds.empty() ? 0 : m_seconds.back().start; }

    // The seconds summed into buckets of step seconds, one for each step from
    // the one of the first second to the one of the last, empty ones
    // included. Buckets begin at multiples of step on a clock offsetSeconds
    // east of UTC, so that a chart's minutes and hours are the local clock's.
    std::vector<Bucket> binned(qint64 step, qint64 offsetSeconds = 0) const;
    // Where a bucket of that step begins that holds second.
    static qint64 binStart(qint64 second, qint64 step, qint64 offsetSeconds = 0);

private:
    Bucket *at(qint64 timeUs)
    {
        // Arrival times grow, so nearly always the newest second.
        if (m_newest && timeUs >= m_newestFromUs && timeUs < m_newestFromUs + 1000000)
            return m_newest;
        return find(timeUs);
    }
    Bucket *find(qint64 timeUs);

    qsizetype m_capacity;
    std::deque<Bucket> m_seconds;
    Bucket *m_newest = nullptr; // the newest second's bucket, while it is known
    qint64 m_newestFromUs = 0;  // where that second begins
    quint64 m_revision = 0;
};
