#include "view/loglines.h"

#include <algorithm>

void LogLines::append(const LineLook &look)
{
    add(look.text, Rich, look.runs.constData(), look.runs.size());
}

void LogLines::appendPlain(const QString &text)
{
    add(text, Plain, nullptr, 0);
}

void LogLines::appendFrom(const LogLines &other, qint64 number)
{
    const QList<Run> runs = other.runs(number);
    add(other.text(number), other.kind(number), runs.constData(), runs.size());
}

void LogLines::add(const QString &text, Kind kind, const Run *runs, qsizetype runCount)
{
    const QByteArray utf8 = text.toUtf8();
    if (m_chunks.empty() || qsizetype(m_chunks.back().ends.size()) == ChunkLines
        || m_chunks.back().bytes.size() + utf8.size() > ChunkBytesLimit) {
        if (!m_chunks.empty())
            m_chunks.back().bytes.squeeze();
        m_chunks.emplace_back();
        m_chunks.back().first = end();
        m_chunks.back().ends.reserve(ChunkLines);
        m_chunks.back().runEnds.reserve(ChunkLines);
    }
    Chunk &chunk = m_chunks.back();
    chunk.bytes += utf8;
    chunk.ends.push_back(quint32(chunk.bytes.size()) | (kind == Plain ? PlainBit : 0));
    chunk.runs.insert(chunk.runs.end(), runs, runs + runCount);
    chunk.runEnds.push_back(quint32(chunk.runs.size()));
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
    for (Chunk &c : m_chunks)
        c.first += first - m_first;
    m_first = first;
}

void LogLines::clear()
{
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

const LogLines::Chunk &LogLines::chunkOf(qint64 number, qsizetype &slot) const
{
    // The last chunk whose first line is at or before number.
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), number,
                                        [](qint64 n, const Chunk &c) { return n < c.first; });
    const Chunk &chunk = *(after - 1);
    slot = qsizetype(number - chunk.first);
    return chunk;
}

QString LogLines::text(qint64 number) const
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
    return QList<Run>(chunk.runs.begin() + from, chunk.runs.begin() + to);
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
    for (const Chunk &c : m_chunks)
        bytes += c.bytes.capacity()
            + qsizetype((c.ends.capacity() + c.runEnds.capacity()) * sizeof(quint32) + c.runs.capacity() * sizeof(Run));
    return bytes;
}
