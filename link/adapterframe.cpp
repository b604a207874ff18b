/*
 * Builds the serial link's frames, checks received ones and cuts fields out of them. busData
 * prepares a body and build puts header, length, check byte and trailer around it; isWellFormed
 * tests that same layout in place. payload and firmwareVersion look at the frame's size but not at
 * its header or check byte.
 */
#include "link/adapterframe.h"

#include "link/bytes.h"

#include <cstring>

namespace AdapterFrame {

namespace {
// The XOR of count bytes, eight at a time: every frame the link or a capture
// brings is checked so.
quint8 xorOf(const char *data, qsizetype count)
{
    qsizetype i = 0;
    quint64 words = 0;
    for (; i + 8 <= count; i += 8) {
        quint64 w;
        // Copied because data + i need not be aligned for a quint64.
        std::memcpy(&w, data + i, sizeof w);
        words ^= w;
    }
    quint8 x = 0;
    for (; i < count; ++i)
        x ^= quint8(data[i]);
    // Folds the eight bytes of the word into its lowest; as XOR ignores order, the machine's byte
    // order does not matter.
    words ^= words >> 32;
    words ^= words >> 16;
    words ^= words >> 8;
    return quint8(x ^ quint8(words));
}
} // namespace

quint8 xorOf(QByteArrayView bytes)
{
    return xorOf(bytes.data(), bytes.size());
}

quint8 xorCheck(const QByteArray &bytes, int from, int to)
{
    // An empty array makes last -1, so the range is empty and the result 0.
    const qsizetype last = qMin(qsizetype(to), bytes.size() - 1);
    const qsizetype first = qMax(from, 0);
    return last < first ? 0 : xorOf(bytes.constData() + first, last + 1 - first);
}

QByteArray build(quint8 type, const QByteArray &body)
{
    const int length = MinLength + int(body.size());
    QByteArray frame;
    frame.reserve(length);
    frame.append(char(Header1));
    frame.append(char(Header2));
    frame.append(char((length >> 8) & 0xFF));
    frame.append(char(length & 0xFF));
    frame.append(char(type));
    frame.append(body);
    // The check leaves out the two header bytes: type 0x05 without a body has length 8, giving 00
    // ^ 08 ^ 05 = 0D.
    frame.append(char(xorCheck(frame, 2, int(frame.size()) - 1)));
    frame.append(char(Trailer1));
    frame.append(char(Trailer2));
    return frame;
}

static void appendU32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24));
    out.append(char(v >> 16));
    out.append(char(v >> 8));
    out.append(char(v));
}

QByteArray busData(quint32 startTick, quint32 endTick, quint8 direction, quint8 mode,
                   const QByteArray &payloadBytes)
{
    QByteArray body;
    appendU32(body, startTick);
    appendU32(body, endTick);
    body.append(char(direction));
    body.append(char(mode));
    body.append(payloadBytes);
    return build(TypeBusData, body);
}

QByteArray payload(const QByteArray &frame)
{
    const int count = int(frame.size()) - BusDataOverhead;
    if (count <= 0)
        return QByteArray();
    return frame.mid(PayloadOffset, count);
}

bool isWellFormed(const char *data, int size)
{
    if (size < MinLength)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data);
    if (p[0] != Header1 || p[1] != Header2 || Bytes::be16(p + 2) != size)
        return false;
    if (p[size - 2] != Trailer1 || p[size - 1] != Trailer2)
        return false;
    // The size test above keeps these indexes valid; the smallest frame has three checked bytes
    // here, the length and the type.
    return xorOf(data + 2, size - 5) == p[size - 3];
}

QString firmwareVersion(const QByteArray &frame)
{
    const int n = frame.size() > 5 ? int(qint8(frame[5])) : 0;
    // Six bytes precede the text and three follow it: a 12-byte frame has room for 3 characters,
    // even if its count says 9.
    const int room = qMax(0, int(frame.size()) - 3 - 6);
    return QString::fromLatin1(frame.constData() + 6, qBound(0, n, room));
}

} // namespace AdapterFrame
