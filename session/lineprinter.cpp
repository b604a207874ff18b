#include "session/lineprinter.h"

#include "base/logrecord.h"
#include "base/monitortext.h"
#include "base/recordtext.h"
#include "link/adapterframe.h"

#include <QDateTime>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <cerrno>
#include <cstring>

namespace {

constexpr qsizetype FlushChars = 32 * 1024;
constexpr int ModeMdb = 0;

qint64 secondOf(qint64 timeUs)
{
    return timeUs >= 0 ? timeUs / 1000000 : -((-timeUs + 999999) / 1000000);
}

void appendMicroseconds(QString &out, qint64 timeUs)
{
    const int us = int(timeUs - secondOf(timeUs) * 1000000);
    out += u'.' % MonitorText::decimal(us, 6, u'0');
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

const char *const FlagNames[] = {"checksum error", "late", "unknown command", "unknown subcommand",
                                  "unknown data", "length error", "incomplete", "NAK", "RET"};

const char *roleName(Mdb::Role role)
{
    switch (role) {
    case Mdb::Role::Command:
        return "command";
    case Mdb::Role::UnknownCommand:
        return "unknown command";
    case Mdb::Role::Reply:
        return "reply";
    case Mdb::Role::PeripheralAck:
        return "peripheral ACK";
    case Mdb::Role::PeripheralNak:
        return "peripheral NAK";
    case Mdb::Role::PeripheralOther:
        return "peripheral byte";
    case Mdb::Role::VmcAck:
        return "VMC ACK";
    case Mdb::Role::VmcRet:
        return "VMC RET";
    case Mdb::Role::VmcNak:
        return "VMC NAK";
    case Mdb::Role::UnknownData:
        break;
    }
    return "unknown data";
}

const char *deviceName(Mdb::Device device)
{
    switch (device) {
    case Mdb::Device::CoinChanger:
        return "coin changer";
    case Mdb::Device::BillValidator:
        return "bill validator";
    case Mdb::Device::Cashless1:
        return "cashless 1";
    case Mdb::Device::Cashless2:
        return "cashless 2";
    case Mdb::Device::None:
        break;
    }
    return nullptr;
}

void appendNumber(QString &out, qint64 value)
{
    out += MonitorText::decimal(value).view();
}

} // namespace

SessionConfig LinePrinter::Options::config(int mode) const
{
    SessionConfig c;
    c.mode = mode;
    c.interpret = interpret;
    for (Filter f : hidden)
        c.setShown(f, false);
    return c;
}

LinePrinter::LinePrinter(const Options &options, std::FILE *out) : m_options(options), m_out(out)
{
    m_text.reserve(FlushChars + 4096);
}

LinePrinter::~LinePrinter()
{
    flush();
}

void LinePrinter::setFrame(const QByteArray &frame, qint64 number)
{
    m_frame = &frame;
    m_number = number;
}

void LinePrinter::appendRecord(const LogRecord &record)
{
    if (!m_options.lines)
        return;
    ++m_lines;
    switch (m_options.format) {
    case Format::Text:
        if (m_options.time)
            appendTime(record.timeUs);
        RecordText::appendPlain(m_text, record);
        break;
    case Format::Html:
        if (m_options.time)
            appendTime(record.timeUs);
        RecordText::appendHtml(m_text, record);
        break;
    case Format::Jsonl:
        appendJson(record);
        break;
    case Format::Line:
        if (m_options.time)
            appendTime(record.timeUs);
        appendOneLine(record);
        break;
    }
    m_text += QLatin1Char('\n');
    if (m_text.size() >= FlushChars)
        flush();
}

QString LinePrinter::localTimeText(qint64 timeUs)
{
    QString out = QDateTime::fromSecsSinceEpoch(secondOf(timeUs)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    appendMicroseconds(out, timeUs);
    return out;
}

void LinePrinter::appendTime(qint64 timeUs)
{
    const qint64 second = secondOf(timeUs);
    if (second != m_localSecond) {
        m_localSecond = second;
        m_localText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    m_text += m_localText;
    appendMicroseconds(m_text, timeUs);
    m_text += QLatin1Char(' ');
}

void LinePrinter::appendJson(const LogRecord &r)
{
    const qint64 second = secondOf(r.timeUs);
    if (second != m_utcSecond) {
        m_utcSecond = second;
        m_utcText = QDateTime::fromSecsSinceEpoch(second, Qt::UTC)
                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    const bool blank = r.layout == LogRecord::Layout::Blank;
    m_text += QLatin1String("{\"record\":");
    appendNumber(m_text, m_number);
    m_text += QLatin1String(",\"time\":\"");
    m_text += m_utcText;
    appendMicroseconds(m_text, r.timeUs);
    m_text += QLatin1String("Z\",\"timeUs\":");
    appendNumber(m_text, r.timeUs);
    m_text += QLatin1String(",\"gap\":");
    if (blank)
        m_text += QLatin1String("null");
    else
        appendNumber(m_text, r.gap);
    appendFrameBytes(r);
    m_text += QLatin1String(",\"text\":");
    m_plain.resize(0);
    RecordText::appendPlain(m_plain, r);
    appendJsonString(m_text, m_plain);
    m_text += QLatin1String(",\"colour\":");
    if (blank) {
        m_text += QLatin1String("null");
    } else {
        m_text += QLatin1Char('"');
        m_text += RecordText::colourName(r.colour);
        m_text += QLatin1Char('"');
    }
    if (r.mode == ModeMdb && !r.bytes.isEmpty()) {
        m_text += QLatin1String(",\"role\":\"");
        m_text += QLatin1String(roleName(r.mdb.role));
        m_text += QLatin1Char('"');
        if (const char *device = deviceName(r.mdb.device)) {
            m_text += QLatin1String(",\"device\":\"");
            m_text += QLatin1String(device);
            m_text += QLatin1Char('"');
        }
    }
    if (r.flags) {
        m_text += QLatin1String(",\"flags\":[");
        bool first = true;
        for (int bit = 0; bit < int(std::size(FlagNames)); ++bit) {
            if (!(r.flags & (1u << bit)))
                continue;
            if (!first)
                m_text += QLatin1Char(',');
            first = false;
            m_text += QLatin1Char('"');
            m_text += QLatin1String(FlagNames[bit]);
            m_text += QLatin1Char('"');
        }
        m_text += QLatin1Char(']');
    }
    appendReading(r);
    m_text += QLatin1Char('}');
}

// The plain text with each line break, and the indent after it, made one
// separator: a head never holds '|', so the first separator ends it.
void LinePrinter::appendOneLine(const LogRecord &record)
{
    m_plain.resize(0);
    RecordText::appendPlain(m_plain, record);
    qsizetype run = 0;
    for (qsizetype i = 0; i < m_plain.size(); ++i) {
        if (m_plain[i] != QLatin1Char('\n'))
            continue;
        m_text += QStringView(m_plain).mid(run, i - run);
        m_text += LineSeparator;
        while (i + 1 < m_plain.size() && m_plain[i + 1] == QLatin1Char(' '))
            ++i;
        run = i + 1;
    }
    m_text += QStringView(m_plain).mid(run);
}

// The reading as data: its title and its named values.
void LinePrinter::appendReading(const LogRecord &r)
{
    if (!r.interpreted || r.reading.isEmpty())
        return;
    m_text += QLatin1String(",\"title\":");
    appendJsonString(m_text, RecordText::readingPlain(r.reading.title()));
    if (r.reading.fields.isEmpty())
        return;
    m_text += QLatin1String(",\"fields\":[");
    for (qsizetype i = 0; i < r.reading.fields.size(); ++i) {
        const ReadingField &f = r.reading.fields[i];
        m_text += i ? QLatin1String(",{\"name\":") : QLatin1String("{\"name\":");
        appendJsonString(m_text, f.name);
        m_text += QLatin1String(",\"value\":");
        if (f.numeric)
            appendNumber(m_text, f.value);
        else
            appendJsonString(m_text, RecordText::readingPlain(f.text));
        m_text += QLatin1String(",\"text\":");
        appendJsonString(m_text, RecordText::readingPlain(f.text));
        m_text += QLatin1Char('}');
    }
    m_text += QLatin1Char(']');
}

// The direction byte, and the bus bytes: on MDB the data bytes and their
// mode bits apart, on the other buses the payload as the box sent it.
void LinePrinter::appendFrameBytes(const LogRecord &r)
{
    m_text += QLatin1String(",\"direction\":");
    m_text += r.direction == 0 ? QLatin1String("\"master\"") : r.direction == 1 ? QLatin1String("\"slave\"")
                                                                                : QLatin1String("\"other\"");
    m_text += QLatin1String(",\"bytes\":\"");
    if (r.mode == ModeMdb) {
        appendHex(m_text, r.bytes.constData(), r.bytes.size(), 1);
        m_text += QLatin1String("\",\"modes\":\"");
        QVarLengthArray<char, 128> modes;
        for (const char m : r.modeBits)
            modes.append(m ? '1' : '0');
        m_text += QLatin1String(modes.constData(), modes.size());
    } else if (m_frame) {
        const qsizetype count = qMax<qsizetype>(0, m_frame->size() - AdapterFrame::BusDataOverhead);
        appendHex(m_text, m_frame->constData() + AdapterFrame::PayloadOffset, count, 1);
    }
    m_text += QLatin1Char('"');
}

void LinePrinter::write(const QString &text)
{
    m_text += text;
    if (m_text.size() >= FlushChars)
        flush();
}

bool LinePrinter::flush()
{
    if (m_text.isEmpty() || m_failed) {
        m_text.resize(0);
        return !m_failed;
    }
    const QByteArray bytes = m_text.toUtf8();
    m_text.resize(0);
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out) != size_t(bytes.size())
        || std::fflush(m_out) != 0) {
        m_failed = true;
        m_error = qt_error_string(errno);
    }
    return !m_failed;
}
