#pragma once

#include <QByteArray>
#include <QString>

#include <deque>
#include <vector>

// The lines of the log view, kept compactly: each line's text as UTF-8 in
// chunks of a few thousand lines, with one offset per line. A line is either
// a monitor line (rich text as the monitors write it) or a plain-text line
// of a loaded log. Lines are numbered for good: the oldest line that leaves
// (trimFront) takes its number with it, so a number held by a selection or a
// search stays valid while the store grows and shrinks.
class LogLines
{
public:
    enum Kind { Rich, Plain };

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Number of the oldest line held; the newest is first() + size() - 1.
    qint64 first() const { return m_first; }
    qint64 end() const { return m_first + m_count; }
    bool holds(qint64 number) const { return number >= m_first && number < end(); }

    void append(const QString &text, Kind kind);
    // Moves every line of other to the end of this store.
    void appendAll(const LogLines &other);
    void clear();
    // Gives the lines new numbers from first on (a store that replaces
    // another goes on from where that one ended).
    void renumber(qint64 first);
    // Drops the oldest lines so that at most keep remain.
    void trimTo(qsizetype keep);

    QString text(qint64 number) const;
    Kind kind(qint64 number) const;
    // The text as the view's plain text shows it (markup dropped for rich lines).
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
    };
    static constexpr quint32 PlainBit = 0x80000000u;
    // A chunk is closed early before its bytes could outgrow the offsets.
    static constexpr qsizetype ChunkBytesLimit = qsizetype(1) << 30;

    const Chunk &chunkOf(qint64 number, qsizetype &slot) const;

    std::deque<Chunk> m_chunks;
    qsizetype m_skip = 0; // lines of the front chunk already dropped
    qsizetype m_count = 0;
    qint64 m_first = 0;
};
