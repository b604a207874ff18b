#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

// Reading the bus's bytes: big-endian fields and the additive checksum that
// MDB and ieBus messages both end with. Callers check the count before a read.
namespace Bytes {

inline quint16 be16(const unsigned char *p) { return quint16((p[0] << 8) | p[1]); }

inline quint32 be32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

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

// The low eight bits of the sum of all bytes but the last equal the last.
// Fewer than two bytes never hold.
inline bool checksumHolds(QByteArrayView message)
{
    if (message.size() < 2)
        return false;
    quint8 sum = 0;
    for (qsizetype i = 0; i + 1 < message.size(); ++i)
        sum = quint8(sum + quint8(message[i]));
    return sum == quint8(message.back());
}

} // namespace Bytes
