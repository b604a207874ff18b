#pragma once

#include "base/recordtext.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <vector>

// The lines of the log view, kept compactly: each line's text as UTF-8 in
// chunks of a few thousand lines, with one offset per line, and its coloured
// runs beside it. A line is either a monitor line (its look: the text as laid
// out, with its runs) or a plain-text line of a loaded log. Lines are
// numbered for good: the oldest line that leaves (trimFront) takes its
// number with it, so a number held by a selection or a search stays valid
// while the store grows and shrinks.
// What a monitor line came from: its frame's arrival time (µs since 1970
// UTC; 0: none, as for a loaded line) and its message's serial number (-1:
// none).
struct LogLineTag
{
    qint64 timeUs = 0;
    qint64 serial = -1;
};

class LogLines
{
public:
    enum Kind { Rich, Plain };
    using Run = LineLook::Run;
    using Tag = LogLineTag;

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Number of the oldest line held; the newest is first() + size() - 1.
    qint64 first() const { return m_first; }
    qint64 end() const { return m_first + m_count; }
    bool holds(qint64 number) const { return number >= m_first && number < end(); }

    void append(const LineLook &look, const Tag &tag = {});
    void appendPlain(const QString &text);
    // Copies line number of other to the end of this store.
    void appendFrom(const LogLines &other, qint64 number);
    // Copies every line of other to the end of this store.
    void appendAll(const LogLines &other);
    void clear();
    // Gives the lines new numbers from first on (a store that replaces
    // another goes on from where that one ended).
    void renumber(qint64 first);
    // Drops the oldest lines so that at most keep remain.
    void trimTo(qsizetype keep);

    // With the time shown, every line that has one begins with the local
    // time of day of its arrival, to the millisecond, in the colour of the
    // line's head; text, runs, look and plain all show it.
    void setShowTime(bool show) { m_showTime = show; }
    bool showsTime() const { return m_showTime; }
    // "13:05:42.123 ", as a line begins with the time shown.
    static QString timePrefix(qint64 timeUs);

    // The text as laid out (breaks as U+2028, indents as no-break spaces).
    QString text(qint64 number) const;
    Tag tag(qint64 number) const;
    // The line of the message with that serial number; -1 if no line holds it.
    qint64 lineOfSerial(qint64 serial) const;
    // The first line whose time is at or after timeUs (lines without a time
    // passed over); -1 if none is.
    qint64 lineAtTime(qint64 timeUs) const;
    Kind kind(qint64 number) const;
    // The coloured runs of a monitor line; none for a plain line.
    QList<Run> runs(qint64 number) const;
    LineLook look(qint64 number) const;
    // The text as the view's plain text shows it.
    QString plain(qint64 number) const;

    // Bytes held, for the memory figures of the benchmarks.
    qsizetype bytesUsed() const;

    static constexpr qsizetype ChunkLines = 4096;

private:
    struct Chunk
    {
        qint64 first = 0; // number of its first line (dropped ones included)
        QByteArray bytes;
        std::vector<quint32> ends; // end offset of each line; top bit: Plain
        std::vector<Run> runs;
        std::vector<quint32> runEnds; // end of each line's runs in runs
        std::vector<Tag> tags;
        qint64 latestUs = 0; // the latest time of its lines, so that a search by time can pass it over
    };
    static constexpr quint32 PlainBit = 0x80000000u;
    // A chunk is closed early before its bytes could outgrow the offsets.
    static constexpr qsizetype ChunkBytesLimit = qsizetype(1) << 30;

    const Chunk &chunkOf(qint64 number, qsizetype &slot) const;
    void add(const QString &text, Kind kind, const Run *runs, qsizetype runCount, const Tag &tag);
    QString storedText(qint64 number) const;
    QString prefixOf(qint64 number) const;

    std::deque<Chunk> m_chunks;
    qsizetype m_skip = 0; // lines of the front chunk already dropped
    qsizetype m_count = 0;
    qint64 m_first = 0;
    bool m_showTime = false;
};
