/*
 * Builds monitor payloads from bus bytes and splits them again. The command, answer and
 * single-byte builders choose the mode bits and leave the interleaving and timing to message().
 */
#include "sim/mdbmessages.h"

#include "link/bytes.h"

namespace MdbSim {

quint8 checksum(const QByteArray &bytes)
{
    return Bytes::sum8(bytes);
}

BusMessage message(quint8 direction, const QByteArray &data, const QByteArray &modes, quint32 gap)
{
    BusMessage m;
    m.direction = direction;
    m.gap = gap;
    // Time on the bus depends on the data bytes, not on the doubled payload.
    m.duration = byteTicks(int(data.size()), BitsPerByte, BitsPerSecond);
    m.payload.reserve(data.size() * 2);
    for (int i = 0; i < data.size(); ++i) {
        m.payload.append(data[i]);
        // Missing mode entries count as 0, and nonzero ones become 1.
        m.payload.append(char(i < modes.size() && modes[i] ? 1 : 0));
    }
    return m;
}

BusMessage command(const QByteArray &bytes, quint32 gap)
{
    QByteArray data = bytes;
    // A poll 0B gets the checksum 0B, so its payload is 0B 01 0B 00.
    data.append(char(checksum(bytes)));
    QByteArray modes(data.size(), 0);
    modes[0] = 1;
    return message(BusMessage::Master, data, modes, gap);
}

BusMessage response(const QByteArray &bytes, quint32 gap)
{
    QByteArray data = bytes;
    data.append(char(checksum(bytes)));
    QByteArray modes(data.size(), 0);
    // The appended checksum guarantees a last byte even for empty input. 52 19 becomes 52 00 19 00
    // 6B 01.
    modes[modes.size() - 1] = 1;
    return message(BusMessage::Slave, data, modes, gap);
}

BusMessage peripheralByte(quint8 value, quint32 gap)
{
    return message(BusMessage::Slave, QByteArray(1, char(value)), QByteArray(1, 1), gap);
}

BusMessage controllerByte(quint8 value, quint32 gap)
{
    return message(BusMessage::Master, QByteArray(1, char(value)), QByteArray(1, 0), gap);
}

QByteArray dataBytes(const QByteArray &payload)
{
    QByteArray out;
    for (int i = 0; i < payload.size(); i += 2)
        out.append(payload[i]);
    return out;
}

QByteArray modeBytes(const QByteArray &payload)
{
    QByteArray out;
    for (int i = 0; i < payload.size(); i += 2)
        out.append(i + 1 < payload.size() ? payload[i + 1] : char(0));
    return out;
}

} // namespace MdbSim
