/*
 * Stores the log's lines in chunks and gives them back by number. Every append ends in add, which
 * writes a line's text, runs and tag to the last chunk under one slot. Reading goes the other way:
 * holds checks the number, chunkOf turns it into a chunk and slot, and the slot's end offset and
 * the one before it bound the data. Trimming moves m_first and m_skip or drops whole front chunks,
 * so a partly dropped chunk still carries its old lines. The time is put in front on reading, not
 * stored.
 */
#include "view/loglines.h"

#include <QDateTime>

#include <algorithm>

void LogLines::append(const LineLook &look, const Tag &tag)
{
    add(look.text, Rich, look.runs.constData(), look.runs.size(), tag);
}

// The default tag has time 0 and serial -1, so both searches pass the line over.
void LogLines::appendPlain(const QString &text)
{
    add(text, Plain, nullptr, 0, {});
}

void LogLines::appendFrom(const LogLines &other, qint64 number)
{
    if (!other.holds(number))
        return;
    qsizetype slot;
    const Chunk &chunk = other.chunkOf(number, slot);
    const quint32 from = slot == 0 ? 0 : chunk.runEnds[size_t(slot - 1)];
    const quint32 to = chunk.runEnds[size_t(slot)];
    // storedText rather than text: the time prefix of other must not become part of the copied
    // line.
    add(other.storedText(number), other.kind(number), chunk.runs.data() + from, qsizetype(to - from),
        chunk.tags[size_t(slot)]);
}

void LogLines::add(const QString &text, Kind kind, const Run *runs, qsizetype runCount, const Tag &tag)
{
    const QByteArray utf8 = text.toUtf8();
    if (m_chunks.empty() || qsizetype(m_chunks.back().ends.size()) == ChunkLines
        || m_chunks.back().bytes.size() + utf8.size() > ChunkBytesLimit) {
        // A chunk closed early by its byte limit misses the squeeze at the end of add, so it is
        // done here.
        if (!m_chunks.empty())
            m_chunks.back().bytes.squeeze();
        m_chunks.emplace_back();
        // end() still excludes the line being added, so it is exactly that line's number.
        m_chunks.back().first = end();
        m_chunks.back().ends.reserve(ChunkLines);
        m_chunks.back().runEnds.reserve(ChunkLines);
        m_chunks.back().tags.reserve(ChunkLines);
    }
    Chunk &chunk = m_chunks.back();
    chunk.bytes += utf8;
    // The offset and the kind share one word: a plain line ending at byte 120 is stored as
    // 0x80000078. Readers of ends must mask PlainBit off.
    chunk.ends.push_back(quint32(chunk.bytes.size()) | (kind == Plain ? PlainBit : 0));
    chunk.runs.insert(chunk.runs.end(), runs, runs + runCount);
    chunk.runEnds.push_back(quint32(chunk.runs.size()));
    chunk.tags.push_back(tag);
    chunk.latestUs = qMax(chunk.latestUs, tag.timeUs);
    if (qsizetype(chunk.ends.size()) == ChunkLines) {
        // A full chunk gives back what its growth reserved.
        chunk.bytes.squeeze();
        chunk.runs.shrink_to_fit();
    }
    ++m_count;
}

void LogLines::appendAll(const LogLines &other)
{
    for (qint64 n = other.first(); n < other.end(); ++n)
        appendFrom(other, n);
}

void LogLines::renumber(qint64 first)
{
    // Shifting by the difference keeps the dropped lines counted: with m_first 100 and m_skip 10
    // the front chunk starts at 90, and renumber(500) moves it to 490.
    for (Chunk &c : m_chunks)
        c.first += first - m_first;
    m_first = first;
}

void LogLines::clear()
{
    // Numbering goes on after the cleared lines, so an old number is not given to a new line.
    m_first += m_count;
    m_chunks.clear();
    m_skip = 0;
    m_count = 0;
}

void LogLines::trimTo(qsizetype keep)
{
    if (m_count <= keep)
        return;
    qsizetype drop = m_count - keep;
    m_count = keep;
    m_first += drop;
    while (drop > 0) {
        // With 4096 lines in front, 4000 of them skipped, dropping 100 takes the remaining 96 with
        // the chunk and skips 4 in the next.
        const qsizetype inFront = qsizetype(m_chunks.front().ends.size()) - m_skip;
        if (drop < inFront || m_chunks.size() == 1) {
            m_skip += drop;
            break;
        }
        drop -= inFront;
        m_chunks.pop_front();
        m_skip = 0;
    }
    if (m_count == 0) {
        m_chunks.clear();
        m_skip = 0;
    }
}

// The number must be held, or there may be no chunk before the one found. With chunks starting at
// 0, 4096 and 8192, number 5000 gives the second chunk and slot 904. Slots count dropped lines
// too.
const LogLines::Chunk &LogLines::chunkOf(qint64 number, qsizetype &slot) const
{
    // The last chunk whose first line is at or before number.
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), number,
                                        [](qint64 n, const Chunk &c) { return n < c.first; });
    const Chunk &chunk = *(after - 1);
    slot = qsizetype(number - chunk.first);
    return chunk;
}

QString LogLines::timePrefix(qint64 timeUs)
{
    return QDateTime::fromMSecsSinceEpoch(timeUs / 1000).toString(QStringLiteral("HH:mm:ss.zzz ")); // local time
}

QString LogLines::prefixOf(qint64 number) const
{
    if (!m_showTime)
        return QString();
    const qint64 time = tag(number).timeUs;
    return time == 0 ? QString() : timePrefix(time);
}

LogLines::Tag LogLines::tag(qint64 number) const
{
    if (!holds(number))
        return {};
    qsizetype slot;
    return chunkOf(number, slot).tags[size_t(slot)];
}

qint64 LogLines::lineOfSerial(qint64 serial) const
{
    if (serial < 0)
        return -1;
    // Serials grow with the lines; loaded lines and markers have none.
    for (auto chunk = m_chunks.rbegin(); chunk != m_chunks.rend(); ++chunk) {
        // Dropped lines keep their tags in the front chunk and must not be found.
        const qsizetype skip = chunk == std::prev(m_chunks.rend()) ? m_skip : 0;
        for (qsizetype i = qsizetype(chunk->tags.size()) - 1; i >= skip; --i) {
            const qint64 s = chunk->tags[size_t(i)].serial;
            if (s == serial)
                return chunk->first + i;
            // Going backwards, a smaller serial means the one sought is not further up.
            if (s >= 0 && s < serial)
                return -1;
        }
    }
    return -1;
}

qint64 LogLines::lineAtTime(qint64 timeUs) const
{
    // Times mostly grow with the lines, but a clock set back breaks that:
    // every chunk that reaches the time is looked through from its start.
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        const Chunk &chunk = m_chunks[c];
        // latestUs may come from a line since dropped, so a chunk that passes this test can still
        // yield nothing. Zero means no line in it has a time.
        if (chunk.latestUs < timeUs || chunk.latestUs == 0)
            continue;
        for (qsizetype i = c == 0 ? m_skip : 0; i < qsizetype(chunk.tags.size()); ++i) {
            const qint64 t = chunk.tags[size_t(i)].timeUs;
            if (t != 0 && t >= timeUs)
                return chunk.first + i;
        }
    }
    return -1;
}

QString LogLines::text(qint64 number) const
{
    return prefixOf(number) + storedText(number);
}

QString LogLines::storedText(qint64 number) const
{
    if (!holds(number))
        return QString();
    qsizetype slot;
    const Chunk &chunk = chunkOf(number, slot);
    const quint32 from = slot == 0 ? 0 : (chunk.ends[size_t(slot - 1)] & ~PlainBit);
    const quint32 to = chunk.ends[size_t(slot)] & ~PlainBit;
    return QString::fromUtf8(chunk.bytes.constData() + from, qsizetype(to - from));
}

LogLines::Kind LogLines::kind(qint64 number) const
{
    if (!holds(number))
        return Plain;
    qsizetype slot;
    const Chunk &chunk = chunkOf(number, slot);
    return (chunk.ends[size_t(slot)] & PlainBit) ? Plain : Rich;
}

QList<LogLines::Run> LogLines::runs(qint64 number) const
{
    if (!holds(number))
        return {};
    qsizetype slot;
    const Chunk &chunk = chunkOf(number, slot);
    const quint32 from = slot == 0 ? 0 : chunk.runEnds[size_t(slot - 1)];
    const quint32 to = chunk.runEnds[size_t(slot)];
    QList<Run> runs(chunk.runs.begin() + from, chunk.runs.begin() + to);
    // The time stands in the colour of the line's head.
    const int shift = int(prefixOf(number).size());
    // With the 13 characters of the prefix, a run at 0 of length 5 grows to 18, and one starting
    // at 5 moves to 18.
    if (shift > 0) {
        for (Run &r : runs) {
            if (r.start > 0)
                r.start += shift;
            else
                r.length += shift;
        }
    }
    return runs;
}

LineLook LogLines::look(qint64 number) const
{
    LineLook look;
    look.text = text(number);
    for (const Run &r : runs(number))
        look.runs.append(r);
    return look;
}

// As a document's plain text shows a line: breaks as line feeds, no-break
// spaces as blanks.
QString LogLines::plain(qint64 number) const
{
    // Each replacement is one character for one, so positions in text and plain agree.
    QString line = text(number);
    for (QChar &c : line) {
        if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
        else if (c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return line;
}

qsizetype LogLines::bytesUsed() const
{
    qsizetype bytes = 0;
    // Counts capacity, not size, so reserved room shows; the Chunk objects themselves are left
    // out.
    for (const Chunk &c : m_chunks)
        bytes += c.bytes.capacity()
            + qsizetype((c.ends.capacity() + c.runEnds.capacity()) * sizeof(quint32) + c.runs.capacity() * sizeof(Run)
                        + c.tags.capacity() * sizeof(Tag));
    return bytes;
}
