#pragma once

#include "link/adapterframe.h"

#include <QByteArray>
#include <QByteArrayList>

// Builds MDB bus-data frames as the adapter box sends them: each bus byte as
// its value followed by its mode bit. Keeps a tick clock so that a message can
// be placed a given gap after the end of the previous one; every message built
// here lasts 10 ticks.
class MdbBus
{
public:
    // Bytes from blank-separated hex, e.g. "0B 0B".
    static QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text)); }

    // The bytes with their MDB checksum appended.
    static QByteArray summed(const char *text)
    {
        QByteArray bytes = hex(text);
        quint8 sum = 0;
        for (char c : bytes)
            sum = quint8(sum + quint8(c));
        bytes.append(char(sum));
        return bytes;
    }

    // Mode bytes: 1 on the first byte (VMC command), on the last (peripheral
    // reply), or on none (VMC acknowledgement).
    enum class Mark { First, Last, None };
    static QByteArray modes(int count, Mark mark)
    {
        QByteArray m(count, 0);
        if (count > 0 && mark == Mark::First)
            m[0] = 1;
        if (count > 0 && mark == Mark::Last)
            m[count - 1] = 1;
        return m;
    }

    static QByteArray interleave(const QByteArray &data, const QByteArray &modeBytes)
    {
        QByteArray payload;
        for (int i = 0; i < data.size(); ++i) {
            payload.append(data.at(i));
            payload.append(modeBytes.at(i));
        }
        return payload;
    }

    MdbBus &vmc(qint64 gap, const QByteArray &data) { return message(gap, 0, data, Mark::First); }
    MdbBus &vmc(qint64 gap, const char *text) { return vmc(gap, hex(text)); }
    MdbBus &reply(qint64 gap, const QByteArray &data) { return message(gap, 1, data, Mark::Last); }
    MdbBus &reply(qint64 gap, const char *text) { return reply(gap, hex(text)); }
    MdbBus &ack(qint64 gap, const char *text) { return message(gap, 0, hex(text), Mark::None); }

    // A frame with explicit ticks and a raw payload (hex); moves the clock.
    MdbBus &at(quint32 startTick, quint32 endTick, quint8 direction, const char *payloadHex)
    {
        frames.append(AdapterFrame::busData(startTick, endTick, direction, 0, hex(payloadHex)));
        clock = endTick;
        return *this;
    }

    // Any bytes as a frame; leaves the clock alone.
    MdbBus &frame(const QByteArray &bytes)
    {
        frames.append(bytes);
        return *this;
    }

    QByteArrayList frames;
    quint32 clock = 0; // end tick of the previous message

private:
    MdbBus &message(qint64 gap, quint8 direction, const QByteArray &data, Mark mark)
    {
        const quint32 start = quint32(clock + gap); // modulo 2^32
        const QByteArray payload = interleave(data, modes(int(data.size()), mark));
        frames.append(AdapterFrame::busData(start, start + 10, direction, 0, payload));
        clock = start + 10;
        return *this;
    }
};
