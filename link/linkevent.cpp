/*
 * Turns link events into adapter frames that a capture can hold, and back again. frame() puts
 * mark, version and kind before the fields and leaves the envelope to AdapterFrame::build; read()
 * checks those parts and then takes the fields out through a bounded FieldReader. fields() and
 * readFields() mirror each other: a change of order or width in one needs the same change in the
 * other. The event's time is not among the fields, so read() gets it from its caller.
 */
#include "link/linkevent.h"

#include "link/adapterframe.h"
#include "link/bytes.h"

#include <limits>

namespace LinkEventRecord {

namespace {

using Kind = LinkEvent::Kind;

// No terminating zero, so sizeof gives exactly the four bytes that are written and compared.
const char Mark[] = {'T', 'V', 'L', 'E'};
constexpr int TextBytes = 1024; // a reason or a file name; longer ones are cut

void putU8(QByteArray &out, int v) { out.append(char(quint8(v))); }
void putU16(QByteArray &out, int v)
{
    // High byte first, as Bytes::be16 reads it back; putU8 keeps the low eight bits, so 0x1234
    // goes out as 12 34.
    putU8(out, v >> 8);
    putU8(out, v);
}
void putU32(QByteArray &out, quint32 v)
{
    putU16(out, int(v >> 16));
    putU16(out, int(v & 0xFFFF));
}

// The text's UTF-8, cut at a character so that it stays valid.
QByteArray textBytes(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= TextBytes)
        return utf8;
    // The byte at end is the first one cut off. While it is a continuation byte, the cut would
    // split a character and moves back: a two-byte character at 1023 and 1024 is dropped whole,
    // leaving 1023 bytes.
    qsizetype end = TextBytes;
    while (end > 0 && (quint8(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return utf8;
}

// -1 goes out as 0xFF, as in the mode-set.
int fromByte(quint8 b) { return b == 0xFF ? -1 : b; }

QByteArray fields(const LinkEvent &e)
{
    QByteArray out;
    switch (e.kind) {
    case Kind::Connected:
        putU8(out, e.mode);
        putU8(out, e.baud);
        out += textBytes(e.text);
        break;
    case Kind::PortBack:
    case Kind::ModeChange:
        putU8(out, e.mode);
        putU8(out, e.baud);
        break;
    case Kind::BadFrame:
        putU8(out, e.badTrailer ? 1 : 0);
        // Clamped because putU16 would wrap: 65537 would be recorded as 1. The length goes out
        // beside the clipped bytes, so a reader can tell how much was cut.
        putU16(out, qBound(0, e.length, 0xFFFF));
        out += e.bytes.left(LinkEvent::ClipBytes);
        break;
    case Kind::FrameGivenUp:
        putU16(out, qBound(0, e.count, 0xFFFF));
        putU16(out, qBound(0, e.claimed, 0xFFFF));
        break;
    case Kind::Noise:
        putU32(out, quint32(qMax(0, e.count)));
        break;
    case Kind::WatchdogReopen:
        putU8(out, e.ok ? 1 : 0);
        putU32(out, quint32(qMax(0, e.count)));
        break;
    case Kind::UpgradeEnd:
        putU8(out, e.ok ? 1 : 0);
        out += textBytes(e.text);
        break;
    case Kind::PortLost:
    case Kind::UpgradeStart:
        out += textBytes(e.text);
        break;
    case Kind::Disconnected:
        break;
    }
    return out;
}

// Reads the fields of a kind from [at, end); false when they do not fit.
class FieldReader
{
public:
    FieldReader(const QByteArray &frame, int at, int end) : m_frame(frame), m_at(at), m_end(end) {}
    bool u8(int &v)
    {
        // Checked before anything is read: on failure neither v nor the position changes.
        if (m_end - m_at < 1)
            return false;
        v = quint8(m_frame[m_at++]);
        return true;
    }
    bool u16(int &v)
    {
        if (m_end - m_at < 2)
            return false;
        v = Bytes::be16(m_frame, m_at);
        m_at += 2;
        return true;
    }
    bool u32(quint32 &v)
    {
        if (m_end - m_at < 4)
            return false;
        v = Bytes::be32(m_frame, m_at);
        m_at += 4;
        return true;
    }
    // A u32 count, as an int.
    bool count(int &v)
    {
        quint32 c = 0;
        if (!u32(c))
            return false;
        // A count beyond the int range becomes the largest int rather than a negative number.
        v = int(qMin<quint32>(c, quint32(std::numeric_limits<int>::max())));
        return true;
    }
    // Takes all that is left without moving the position, so it suits only the last field of a
    // kind.
    QByteArray rest() const { return m_frame.mid(m_at, m_end - m_at); }
    QString text() const { return QString::fromUtf8(rest()); }
    bool modeAndBaud(LinkEvent &e)
    {
        int mode = 0, baud = 0;
        if (!u8(mode) || !u8(baud))
            return false;
        e.mode = fromByte(quint8(mode));
        e.baud = fromByte(quint8(baud));
        return true;
    }

private:
    // Held by reference: the frame must outlive the reader.
    const QByteArray &m_frame;
    int m_at;
    int m_end;
};

// On false the event may be partly filled; read() then discards it.
bool readFields(FieldReader &in, LinkEvent &e)
{
    int v = 0;
    switch (e.kind) {
    case Kind::Connected:
        if (!in.modeAndBaud(e))
            return false;
        e.text = in.text();
        return true;
    case Kind::PortBack:
    case Kind::ModeChange:
        return in.modeAndBaud(e);
    case Kind::BadFrame:
        if (!in.u8(v) || !in.u16(e.length))
            return false;
        e.badTrailer = v & 1;
        e.bytes = in.rest();
        return true;
    case Kind::FrameGivenUp:
        return in.u16(e.count) && in.u16(e.claimed);
    case Kind::Noise:
        return in.count(e.count);
    case Kind::WatchdogReopen:
        if (!in.u8(v))
            return false;
        e.ok = v != 0;
        return in.count(e.count);
    case Kind::UpgradeEnd:
        if (!in.u8(v))
            return false;
        e.ok = v != 0;
        e.text = in.text();
        return true;
    case Kind::PortLost:
    case Kind::UpgradeStart:
        e.text = in.text();
        return true;
    case Kind::Disconnected:
        return true;
    }
    return false;
}

} // namespace

QByteArray frame(const LinkEvent &event)
{
    QByteArray body(Mark, sizeof Mark);
    putU8(body, Version);
    putU8(body, int(event.kind));
    body += fields(event);
    return AdapterFrame::build(FrameType, body);
}

bool isRecord(const QByteArray &frame)
{
    // The size test comes first because the indexing relies on it. The smallest record has 14
    // bytes: 11 up to the fields, none for Disconnected, and 3 for check byte and trailer.
    return frame.size() >= FieldsOffset + 3 && quint8(frame[4]) == FrameType
        && frame.mid(MarkOffset, sizeof Mark) == QByteArray(Mark, sizeof Mark);
}

std::optional<LinkEvent> read(const QByteArray &frame, qint64 timeUs)
{
    if (!isRecord(frame) || quint8(frame[VersionOffset]) != Version)
        return std::nullopt;
    const int kind = quint8(frame[KindOffset]);
    // Tested before the cast, so that the switch in readFields() meets only declared kinds; this
    // relies on their numbers running from 1 to KindCount without gaps.
    if (kind < 1 || kind > LinkEvent::KindCount)
        return std::nullopt;
    LinkEvent e;
    e.kind = Kind(kind);
    e.timeUs = timeUs;
    FieldReader in(frame, FieldsOffset, int(frame.size()) - 3); // before the check byte and trailer
    if (!readFields(in, e))
        return std::nullopt;
    return e;
}

} // namespace LinkEventRecord
