/*
 * Writes log records to a stream as plain text, HTML, JSON lines or single-line text, collecting
 * them as UTF-8 in one growing buffer. appendRecord() picks the format; Out and the sinks hold a
 * reference to the buffer and no position of their own, so they can take turns at its end.
 * Pointers into the buffer last only until it next grows. The frame or record number must be set
 * before the record is appended, since JSON output uses it. Once the buffer holds 32 KiB it is
 * flushed, and after a failed write all later output is dropped.
 */
#include "session/lineprinter.h"

#include "base/logrecord.h"
#include "base/monitortext.h"
#include "base/plainwriter.h"
#include "base/recordtext.h"
#include "link/adapterframe.h"

#include <QDateTime>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <charconv>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <iterator>

namespace {

constexpr qsizetype FlushBytes = 32 * 1024;

// Rounds down, also before 1970: -1 gives second -1 and leaves 999999 microseconds. Plain division
// would give 0 and a negative rest.
qint64 secondOf(qint64 timeUs)
{
    return timeUs >= 0 ? timeUs / 1000000 : -((-timeUs + 999999) / 1000000);
}

const char HexDigits[] = "0123456789abcdef";

// UTF-8 straight into the output buffer, for PlainWriter; with Json, the
// characters a JSON string cannot hold are escaped on the way.
template <bool Json>
class Utf8Sink
{
public:
    using Bytes = LinePrinter::Bytes;
    static constexpr bool EscapesQuotes = Json;

    // A bare cursor without bounds checks: the room comes from reserve(), and what was written
    // counts only after commit().
    struct Writer
    {
        char *p;

        // Takes one byte per character and escapes nothing, so the run may hold only characters
        // that are one byte long and need no escape.
        void run(const char16_t *text, qsizetype count)
        {
            PlainWriter::narrow(p, text, count);
            p += count;
        }
        void raw(char c) { *p++ = c; }
        void ascii(char c)
        {
            if (Json && (c == '"' || c == '\\'))
                *p++ = '\\';
            *p++ = c;
        }
        // Encodes one UTF-16 unit by its size: U+00E9 becomes C3 A9. A surrogate must not come
        // here, as the three-byte branch would encode each half by itself; surrogates() takes
        // those.
        void put(char16_t c)
        {
            if (c >= 0x800) {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0x80) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (Json && c < 0x20) {
                escapeControl(c);
            } else {
                ascii(char(c));
            }
        }
        // Rare: the converter pairs them, and writes '?' for one alone (at
        // most three bytes a character, as reserved).
        void surrogates(QStringView run)
        {
            const QByteArray utf8 = run.toUtf8();
            std::memcpy(p, utf8.constData(), size_t(utf8.size()));
            p += utf8.size();
        }
        void escapeControl(char16_t c)
        {
            *p++ = '\\';
            switch (c) {
            case u'\n':
                *p++ = 'n';
                return;
            case u'\t':
                *p++ = 't';
                return;
            case u'\r':
                *p++ = 'r';
                return;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = HexDigits[c >> 4];
                *p++ = HexDigits[c & 0xF];
            }
        }
    };

    explicit Utf8Sink(Bytes &bytes) : m_bytes(bytes) {}
    // A character takes at most three bytes, escaped at most six ("\u001f").
    Writer reserve(qsizetype count) { return {m_bytes.room(size_t(count) * (Json ? 6 : 3))}; }
    // reserve() leaves the size alone, so this is what makes the written bytes part of the buffer.
    // The buffer must not grow in between, or the cursor would point into freed memory.
    void commit(const Writer &w) { m_bytes.size = size_t(w.p - m_bytes.data.get()); }

private:
    Bytes &m_bytes;
};

using TextSink = Utf8Sink<false>;
using JsonSink = Utf8Sink<true>;

// The output as UTF-8, written straight into one buffer: the tool's text is
// nearly all ASCII, which goes in a character at a time without conversion.
class Out
{
public:
    using Bytes = LinePrinter::Bytes;
    explicit Out(Bytes &bytes) : m_bytes(bytes) {}

    void add(char c) { *grow(1) = c; }
    void add(const char *text) { raw(text, qsizetype(std::strlen(text))); }
    void add(QLatin1String text) { raw(text.data(), text.size()); } // ASCII only
    void add(const QByteArray &bytes) { raw(bytes.constData(), bytes.size()); }
    // The data must not lie in this same buffer, because grow() may free it before the copy.
    void raw(const char *data, qsizetype count)
    {
        if (count > 0)
            std::memcpy(grow(count), data, size_t(count));
    }
    // Text that is all ASCII (nearly always) is narrowed in one pass that
    // the compiler vectorises; anything else goes through the converter.
    void add(QStringView text)
    {
        const char16_t *in = text.utf16();
        const qsizetype count = text.size();
        // ORing all units together shows in one test whether any is 0x80 or more, because ASCII
        // values never set a bit above the low seven.
        char16_t any = 0;
        for (qsizetype i = 0; i < count; ++i)
            any |= in[i];
        if (any >= 0x80) {
            add(text.toUtf8());
            return;
        }
        char *out = grow(count);
        for (qsizetype i = 0; i < count; ++i)
            out[i] = char(in[i]);
    }
    // Written in place: room for the longest, and what is left over given back.
    void number(qint64 value)
    {
        // A sign and 19 digits are the most a qint64 needs, so to_chars() cannot run out of room
        // and its error code is not checked.
        constexpr size_t Longest = 20; // -9223372036854775808
        char *at = m_bytes.room(Longest);
        const auto result = std::to_chars(at, at + Longest, value);
        m_bytes.size += size_t(result.ptr - at);
    }
    // "." and the six digits of the microseconds.
    void microseconds(qint64 timeUs)
    {
        // The rest lies in 0 to 999999 because secondOf() rounds down. The digits are filled from
        // the last one back, which keeps leading zeros: 1500 becomes ".001500".
        int us = int(timeUs - secondOf(timeUs) * 1000000);
        char *digits = grow(7);
        digits[0] = '.';
        for (int i = 6; i >= 1; --i, us /= 10)
            digits[i] = char('0' + us % 10);
    }
    // Every mode bit as '0' or '1'.
    void modeBits(const QByteArray &bits)
    {
        char *out = grow(bits.size());
        for (const char m : bits)
            *out++ = m ? '1' : '0';
    }
    // Every byte as two lower-case hex digits.
    void hex(const char *data, qsizetype count)
    {
        char *out = grow(2 * count);
        for (qsizetype i = 0; i < count; ++i) {
            const quint8 b = quint8(data[i]);
            *out++ = HexDigits[b >> 4];
            *out++ = HexDigits[b & 0xF];
        }
    }
    // A JSON string of the text as it is.
    void jsonString(QStringView text)
    {
        add('"');
        {
            JsonSink sink(m_bytes);
            PlainWriter::copy(sink, text);
        }
        // This quote goes to the buffer's current end, so the sink's text must be committed by
        // now.
        add('"');
    }
    // A JSON string of a reading's text, folded as the plain text folds it.
    void jsonReading(QStringView text)
    {
        add('"');
        {
            JsonSink sink(m_bytes);
            bool folding = true;
            PlainWriter::fold(sink, text, folding, u'\n', u' ');
        }
        add('"');
    }
    // A JSON string of the record's plain text.
    void jsonPlain(const LogRecord &record)
    {
        add('"');
        {
            JsonSink sink(m_bytes);
            PlainWriter::record(sink, record);
        }
        add('"');
    }

private:
    char *grow(qsizetype count) { return m_bytes.grow(size_t(count)); }

    Bytes &m_bytes;
};

// The index is the bit number in the record's flags, so the order matters: flags 0x05 give
// "checksum error" and "unknown command".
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
    // A null name makes appendJson() leave out the "device" key.
    return nullptr;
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

// Takes the larger of twice the capacity and the size needed: with 4096 bytes of capacity, 4000
// used and 5000 wanted, it takes 9000. Doubling keeps the copying cheap over many small additions.
// Pointers got earlier from grow() or room() are invalid afterwards.
void LinePrinter::Bytes::enlarge(size_t count)
{
    const size_t larger = std::max(2 * capacity, size + count);
    std::unique_ptr<char[]> bigger(new char[larger]);
    if (size)
        std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    capacity = larger;
}

LinePrinter::LinePrinter(const Options &options, std::FILE *out) : m_options(options), m_out(out)
{
    // Growing and then setting the size to 0 keeps the capacity but no content. The extra 4096
    // bytes give room to the line that crosses the flush limit.
    m_bytes.grow(size_t(FlushBytes) + 4096);
    m_bytes.size = 0;
    m_line.grow(4096);
    m_line.size = 0;
}

LinePrinter::~LinePrinter()
{
    // A failure here goes unseen, so a caller that must know calls flush() first. The stream
    // itself is not closed.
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
    Out out(m_bytes);
    switch (m_options.format) {
    case Format::Text: {
        appendTime(record.timeUs);
        TextSink sink(m_bytes);
        PlainWriter::record(sink, record);
        break;
    }
    case Format::Html:
        appendTime(record.timeUs);
        // The HTML is appended to this string, so without emptying it the previous record would be
        // written again.
        m_plain.resize(0);
        RecordText::appendHtml(m_plain, record);
        out.add(m_plain);
        break;
    // JSON carries its times in fields of its own, so the time option has no effect here.
    case Format::Jsonl:
        appendJson(record);
        break;
    case Format::Line:
        appendTime(record.timeUs);
        appendOneLine(record);
        break;
    }
    out.add('\n');
    // Checked only after the line break, so a flush from here ends on a whole line.
    if (m_bytes.size >= size_t(FlushBytes))
        flush();
}

QString LinePrinter::localTimeText(qint64 timeUs)
{
    Bytes bytes;
    Out out(bytes);
    out.add(QDateTime::fromSecsSinceEpoch(secondOf(timeUs)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    out.microseconds(timeUs);
    return QString::fromUtf8(bytes.data.get(), qsizetype(bytes.size));
}

// With --time: the local wall-clock time in front of a line.
void LinePrinter::appendTime(qint64 timeUs)
{
    if (!m_options.time)
        return;
    const qint64 second = secondOf(timeUs);
    if (second != m_localSecond) {
        m_localSecond = second;
        m_localText = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    }
    Out out(m_bytes);
    out.add(m_localText);
    out.microseconds(timeUs);
    out.add(' ');
}

void LinePrinter::appendJson(const LogRecord &r)
{
    const qint64 second = secondOf(r.timeUs);
    if (second != m_utcSecond) {
        m_utcSecond = second;
        m_utcText = QDateTime::fromSecsSinceEpoch(second, Qt::UTC)
                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                        .toUtf8();
    }
    // A blank record has no gap or colour to show; both keys are still written, with null as their
    // value.
    const bool blank = r.layout == LogRecord::Layout::Blank;
    Out out(m_bytes);
    out.add("{\"record\":");
    out.number(m_number);
    out.add(",\"time\":\"");
    out.add(m_utcText);
    out.microseconds(r.timeUs);
    out.add("Z\",\"timeUs\":");
    out.number(r.timeUs);
    if (r.layout == LogRecord::Layout::Marker) {
        // A link event's line: its kind and its text, no bus bytes.
        out.add(",\"link\":");
        // DecodeSession::linkEvent() adds the kind as the marker's first field, which is why the
        // first one is taken.
        out.jsonString(r.reading.fields.isEmpty() ? QString() : r.reading.fields.first().text);
        out.add(",\"text\":");
        out.jsonPlain(r);
        out.add('}');
        return;
    }
    out.add(",\"gap\":");
    if (blank)
        out.add("null");
    else
        out.number(r.gap);
    appendFrameBytes(r);
    out.add(",\"text\":");
    out.jsonPlain(r);
    out.add(",\"colour\":");
    if (blank) {
        out.add("null");
    } else {
        out.add('"');
        out.add(RecordText::colourName(r.colour));
        out.add('"');
    }
    if (r.isMdbMessage()) {
        out.add(",\"role\":\"");
        out.add(roleName(r.mdb.role));
        out.add('"');
        if (const char *device = deviceName(r.mdb.device)) {
            out.add(",\"device\":\"");
            out.add(device);
            out.add('"');
        }
    }
    if (r.flags) {
        out.add(",\"flags\":[");
        bool first = true;
        for (int bit = 0; bit < int(std::size(FlagNames)); ++bit) {
            if (!(r.flags & (1u << bit)))
                continue;
            out.add(first ? "\"" : ",\"");
            first = false;
            out.add(FlagNames[bit]);
            out.add('"');
        }
        out.add(']');
    }
    appendReading(r);
    out.add('}');
}

// The plain text with each line break, and the indent after it, made one
// separator: a head never holds '|', so the first separator ends it.
void LinePrinter::appendOneLine(const LogRecord &record)
{
    m_line.size = 0;
    {
        TextSink sink(m_line);
        PlainWriter::record(sink, record);
    }
    // Writing to m_bytes cannot move this text, since it lies in the separate buffer m_line.
    const char *const text = m_line.data.get();
    const size_t size = m_line.size;
    Out out(m_bytes);
    size_t run = 0;
    // run is where the text not yet copied starts. With "AB\n  CD" the break is at 2: "AB" and the
    // separator go out, the inner loop moves i to the last blank at 4, and run becomes 5, so that
    // "CD" is left for the copy after the loop. The result is "AB | CD".
    for (size_t i = 0; i < size; ++i) {
        if (text[i] != '\n')
            continue;
        out.raw(text + run, qsizetype(i - run));
        out.add(LineSeparator);
        while (i + 1 < size && text[i + 1] == ' ')
            ++i;
        run = i + 1;
    }
    // What follows the last break, or the whole text if it had none.
    out.raw(text + run, qsizetype(size - run));
}

// The reading as data: its title and its named values.
void LinePrinter::appendReading(const LogRecord &r)
{
    if (!r.interpreted || r.reading.isEmpty())
        return;
    Out out(m_bytes);
    out.add(",\"title\":");
    out.jsonReading(r.reading.title());
    if (r.reading.fields.isEmpty())
        return;
    out.add(",\"fields\":[");
    for (qsizetype i = 0; i < r.reading.fields.size(); ++i) {
        const ReadingField &f = r.reading.fields[i];
        out.add(i ? ",{\"name\":\"" : "{\"name\":\"");
        out.add(f.name); // the decoders' names need no escape
        out.add("\",\"value\":");
        // A numeric field gives its bare number as "value" and its wording as "text"; for any
        // other field both are the same string.
        if (f.numeric)
            out.number(f.value);
        else
            out.jsonReading(f.text);
        out.add(",\"text\":");
        out.jsonReading(f.text);
        out.add('}');
    }
    out.add(']');
}

// The direction byte, and the bus bytes: on MDB the data bytes and their
// mode bits apart, on the other buses the payload as the box sent it.
void LinePrinter::appendFrameBytes(const LogRecord &r)
{
    Out out(m_bytes);
    out.add(",\"direction\":");
    out.add(r.direction == 0 ? "\"master\"" : r.direction == 1 ? "\"slave\"" : "\"other\"");
    out.add(",\"bytes\":\"");
    if (r.mode == BusModes::Mdb) {
        out.hex(r.bytes.constData(), r.bytes.size());
        out.add("\",\"modes\":\"");
        out.modeBits(r.modeBits);
    } else if (m_frame) {
        // A frame shorter than the overhead would give a negative count, which hex() would turn
        // into a huge request for room; it gives no bytes instead.
        const qsizetype count = qMax<qsizetype>(0, m_frame->size() - AdapterFrame::BusDataOverhead);
        out.hex(m_frame->constData() + AdapterFrame::PayloadOffset, count);
    }
    out.add('"');
}

void LinePrinter::write(const QString &text)
{
    Out(m_bytes).add(text);
    if (m_bytes.size >= size_t(FlushBytes))
        flush();
}

bool LinePrinter::flush()
{
    // After a failure the buffered bytes are thrown away at each flush, so that the buffer does
    // not grow without end while records keep coming.
    if (m_bytes.size == 0 || m_failed) {
        m_bytes.size = 0;
        return !m_failed;
    }
    // fflush() is needed for the result to mean anything: fwrite() may only have filled the
    // stream's own buffer, and an error such as a full disk would show later.
    if (std::fwrite(m_bytes.data.get(), 1, m_bytes.size, m_out) != m_bytes.size
        || std::fflush(m_out) != 0) {
        m_failed = true;
        m_error = qt_error_string(errno);
    }
    m_bytes.size = 0;
    return !m_failed;
}
