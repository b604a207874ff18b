#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

// Reading bytes: big-endian fields (the adapter frame's, the bus messages',
// the firmware packets') and the additive checksum that MDB and ieBus
// messages both end with. Callers check the count before a read.
namespace Bytes {

inline quint16 be16(const unsigned char *p) { return quint16((p[0] << 8) | p[1]); }

inline quint32 be32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline quint16 be16(QByteArrayView bytes, qsizetype at) { return be16(reinterpret_cast<const unsigned char *>(bytes.data()) + at); }
inline quint32 be32(QByteArrayView bytes, qsizetype at) { return be32(reinterpret_cast<const unsigned char *>(bytes.data()) + at); }

inline const unsigned char *data(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.data());
}

// Copies the bytes into the array, keeping its storage where it can (a
// record reused from one message to the next allocates once).
inline void assign(QByteArray &to, QByteArrayView from)
{
    to.resize(from.size());
    if (!from.isEmpty())
        std::memcpy(to.data(), from.data(), size_t(from.size()));
}

// The low eight bits of the sum of the bytes: the checksum a message ends with.
inline quint8 sum8(QByteArrayView bytes)
{
    quint8 sum = 0;
    for (const char b : bytes)
        sum = quint8(sum + quint8(b));
    return sum;
}

// The checksum of all bytes but the last equals the last. Fewer than two
// bytes never hold.
inline bool checksumHolds(QByteArrayView message)
{
    return message.size() >= 2 && sum8(message.first(message.size() - 1)) == quint8(message.back());
}

} // namespace Bytes
