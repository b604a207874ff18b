/*
 * Turns the monitors' HTML lines into plain text, HTML or JSON on a stdio stream. setFrame() comes
 * before the decoding of a frame, and every line appended until the next setFrame() takes its time
 * from that call, in JSON its number and bytes too. appendLine() builds the line in m_text, and
 * flush() writes that out as UTF-8 when it has grown large, on request and on destruction. A
 * failed write is remembered: later lines are still counted, but their text is dropped.
 */
#include "monitors/lineprinter.h"

#include "link/adapterframe.h"
#include "monitors/linetext.h"

#include <QDateTime>
#include <QVarLengthArray>

#include <cerrno>
#include <cstring>

namespace {

constexpr qsizetype FlushChars = 32 * 1024;
constexpr int ModeMdb = 0;

// Rounds down, also before 1970, so that the microseconds left over are always 0 to 999999: -1
// gives second -1 and leaves 999999, where plain division would give second 0 and leave -1.
qint64 secondOf(qint64 timeUs)
{
    return timeUs >= 0 ? timeUs / 1000000 : -((-timeUs + 999999) / 1000000);
}

void appendMicroseconds(QString &out, qint64 timeUs)
{
    const int us = int(timeUs - secondOf(timeUs) * 1000000);
    out += QLatin1Char('.');
    // The padding keeps the fraction's value: 42 microseconds must read .000042, not .42.
    out += QString::number(us).rightJustified(6, QLatin1Char('0'));
}

const char HexDigits[] = "0123456789abcdef";

// The JSON escape of a character, or null for one that stands for itself.
const char *jsonEscape(char16_t c, char (&buffer)[7])
{
    switch (c) {
    case u'"':
        return "\\\"";
    case u'\\':
        return "\\\\";
    case u'\n':
        return "\\n";
    case u'\t':
        return "\\t";
    case u'\r':
        return "\\r";
    default:
        if (c >= 0x20)
            return nullptr;
        std::memcpy(buffer, "\\u00", 4);
        buffer[4] = HexDigits[c >> 4];
        buffer[5] = HexDigits[c & 0xF];
        buffer[6] = 0;
        return buffer;
    }
}

// Runs of characters that need no escape go in at once.
void appendJsonString(QString &out, QStringView text)
{
    out += QLatin1Char('"');
    // Start of the text not yet copied. For a"b the quote at index 1 copies a, adds the escape and
    // moves run to 2; the b goes in after the loop.
    qsizetype run = 0;
    char buffer[7];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char *escape = jsonEscape(text[i].unicode(), buffer);
        if (!escape)
            continue;
        out += text.mid(run, i - run);
        out += QLatin1String(escape);
        run = i + 1;
    }
    out += text.mid(run);
    out += QLatin1Char('"');
}

// Every step-th byte as two lower-case hex digits.
void appendHex(QString &out, const char *data, qsizetype count, qsizetype step)
{
    QVarLengthArray<char, 256> hex;
    for (qsizetype i = 0; i < count; i += step) {
        const quint8 b = quint8(data[i]);
        hex.append(HexDigits[b >> 4]);
        hex.append(HexDigits[b & 0xF]);
    }
    out += QLatin1String(hex.constData(), hex.size());
}

// The colour of a monitor line: that of its first span ("color: green;").
QStringView lineColour(const QString &html)
{
    const qsizetype at = html.indexOf(QLatin1String("color:"));
    if (at < 0)
        return {};
    // Skips the six characters of "color:". The value then ends at a semicolon, a quote or the end
    // of the text, and the view returned points into html, which must outlive it.
    qsizetype from = at + 6;
    while (from < html.size() && html[from] == QLatin1Char(' '))
        ++from;
    qsizetype to = from;
    while (to < html.size() && html[to] != QLatin1Char(';') && html[to] != QLatin1Char('\'')
           && html[to] != QLatin1Char('"'))
        ++to;
    return QStringView(html).mid(from, to - from);
}

// Every monitor line begins with its gap: the digits (and sign) before " : ".
bool lineGap(const QString &text, qint64 &gap)
{
    // A line such as "12 : 0A" gives 12. With no separator, nothing before it, or something that
    // is not a number, the result is false and the JSON shows null.
    const qsizetype end = text.indexOf(QLatin1String(" : "));
    if (end <= 0)
        return false;
    bool ok = false;
    gap = QStringView(text).left(end).toLongLong(&ok);
    return ok;
}

} // namespace

LinePrinter::LinePrinter(const Options &options, std::FILE *out) : m_options(options), m_out(out)
{
    for (Filter f : options.hidden)
        m_hidden[int(f)] = true;
    // The extra room takes the line that crosses the flush limit, so the buffer seldom has to
    // grow.
    m_text.reserve(FlushChars + 4096);
}

LinePrinter::~LinePrinter()
{
    // A failure here can no longer be reported; a caller that needs the result calls flush()
    // first.
    flush();
}

void LinePrinter::setFrame(const QByteArray &frame, qint64 timeUs, qint64 number)
{
    m_frame = &frame;
    m_timeUs = timeUs;
    m_number = number;
}

bool LinePrinter::filterChecked(Filter filter) const
{
    return !m_hidden[int(filter)];
}

void LinePrinter::appendLine(const QString &html)
{
    // Counts lines appended, not lines written, so it goes on after a failed write.
    ++m_lines;
    switch (m_options.format) {
    case Format::Text:
        if (m_options.time)
            appendTime();
        m_text += LineText::plain(html);
        break;
    case Format::Html:
        if (m_options.time)
            appendTime();
        m_text += html;
        break;
    case Format::Jsonl:
        appendJson(html, LineText::plain(html));
        break;
    }
    m_text += QLatin1Char('\n');
    if (m_text.size() >= FlushChars)
        flush();
}

QString LinePrinter::localTimeText(qint64 timeUs)
{
    // Being static, this cannot use the cached second that appendTime() keeps.
    QString out = QDateTime::fromSecsSinceEpoch(secondOf(timeUs)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    appendMicroseconds(out, timeUs);
    return out;
}

void LinePrinter::appendTime()
{
    const qint64 second = secondOf(m_timeUs);
    if (second != m_localSecond) {
        m_localSecond = second;
        m_localText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    m_text += m_localText;
    appendMicroseconds(m_text, m_timeUs);
    m_text += QLatin1Char(' ');
}

void LinePrinter::appendJson(const QString &html, const QString &text)
{
    const qint64 second = secondOf(m_timeUs);
    if (second != m_utcSecond) {
        m_utcSecond = second;
        m_utcText = QDateTime::fromSecsSinceEpoch(second, Qt::UTC)
                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    m_text += QLatin1String("{\"record\":");
    m_text += QString::number(m_number);
    m_text += QLatin1String(",\"time\":\"");
    m_text += m_utcText;
    appendMicroseconds(m_text, m_timeUs);
    m_text += QLatin1String("Z\",\"timeUs\":");
    m_text += QString::number(m_timeUs);
    m_text += QLatin1String(",\"gap\":");
    // The gap is read back from the plain text because the host is handed only finished markup,
    // not the number itself.
    qint64 gap = 0;
    m_text += lineGap(text, gap) ? QString::number(gap) : QStringLiteral("null");
    appendFrameBytes();
    m_text += QLatin1String(",\"text\":");
    appendJsonString(m_text, text);
    m_text += QLatin1String(",\"colour\":");
    const QStringView colour = lineColour(html);
    if (colour.isEmpty())
        m_text += QLatin1String("null");
    else
        appendJsonString(m_text, colour);
    m_text += QLatin1Char('}');
}

// The direction byte, and the bus bytes: on MDB the data bytes and their
// mode bits apart, on the other buses the payload as the box sent it.
void LinePrinter::appendFrameBytes()
{
    const QByteArray empty;
    const QByteArray &frame = m_frame ? *m_frame : empty;
    // A frame too short for a direction byte gives -1 and so reads as "other", as does any value
    // above 1.
    const int direction = frame.size() > AdapterFrame::DirectionOffset ? quint8(frame[AdapterFrame::DirectionOffset]) : -1;
    m_text += QLatin1String(",\"direction\":");
    m_text += direction == 0 ? QLatin1String("\"master\"") : direction == 1 ? QLatin1String("\"slave\"")
                                                                            : QLatin1String("\"other\"");
    // Never negative: a frame without payload, or no frame set yet, gives an empty bytes string.
    const qsizetype count = qMax<qsizetype>(0, frame.size() - AdapterFrame::BusDataOverhead);
    const char *payload = frame.constData() + AdapterFrame::PayloadOffset;
    m_text += QLatin1String(",\"bytes\":\"");
    // On MDB each data byte is followed by its mode byte. The payload 10 01 05 00 7f gives bytes
    // "10057f" and modes "100"; on another bus it stays "100105007f".
    const bool mdb = frame.size() > AdapterFrame::ModeOffset && frame[AdapterFrame::ModeOffset] == ModeMdb;
    appendHex(m_text, payload, count, mdb ? 2 : 1);
    m_text += QLatin1Char('"');
    if (mdb) {
        // Each bus byte as its value and then its mode bit; an odd last byte has mode 0.
        QVarLengthArray<char, 128> modes;
        for (qsizetype i = 0; i < count; i += 2)
            modes.append(i + 1 < count && payload[i + 1] ? '1' : '0');
        m_text += QLatin1String(",\"modes\":\"");
        m_text += QLatin1String(modes.constData(), modes.size());
        m_text += QLatin1Char('"');
    }
}

bool LinePrinter::flush()
{
    // After a failure the text is thrown away, so the buffer cannot grow without end while
    // decoding goes on.
    if (m_text.isEmpty() || m_failed) {
        m_text.resize(0);
        return !m_failed;
    }
    const QByteArray bytes = m_text.toUtf8();
    // Emptied before the write, so text that went out in part is never sent twice. Unlike clear(),
    // resize(0) keeps the reserved memory.
    m_text.resize(0);
    // The stream has a buffer of its own, so an error such as a full disk may show only in
    // fflush().
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) != size_t(bytes.size())
        || std::fflush(m_out) != 0) {
        m_failed = true;
        // errno is read at once, before another call can change it.
        m_error = qt_error_string(errno);
    }
    return !m_failed;
}
