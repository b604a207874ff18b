#pragma once

#include "base/mdbtypes.h"
#include "link/adapterframe.h"

#include <QByteArray>
#include <QList>

// The MDB bus read straight from the frames' bytes, without the monitor: for
// tests that count what a technician would count on a printout and hold the
// monitor's records, summaries and logs to it.
namespace MdbBytes {

// One message of a frame as the box sent it.
struct Message
{
    QByteArray data;
    QByteArray modes;
    qint32 gap;
};

inline QList<Message> messagesOf(const QList<QByteArray> &frames)
{
    QList<Message> out;
    quint32 lastEnd = 0;
    for (const QByteArray &f : frames) {
        const QByteArray payload = AdapterFrame::payload(f);
        Message m;
        for (int i = 0; i + 1 < payload.size(); i += 2) {
            m.data.append(payload[i]);
            m.modes.append(payload[i + 1]);
        }
        m.gap = qint32(AdapterFrame::readU32(f, AdapterFrame::StartTickOffset) - lastEnd);
        lastEnd = AdapterFrame::readU32(f, AdapterFrame::EndTickOffset);
        out.append(m);
    }
    return out;
}

// The device of a command byte by its address bits; 0x0E, 0x16 and 0x66
// belong to none.
inline Mdb::Device deviceByAddress(quint8 b)
{
    if (b == 0x0E || b == 0x16 || b == 0x66)
        return Mdb::Device::None;
    switch (b & 0xF8) {
    case 0x08: return Mdb::Device::CoinChanger;
    case 0x30: return Mdb::Device::BillValidator;
    case 0x10: return Mdb::Device::Cashless1;
    case 0x60: return Mdb::Device::Cashless2;
    default: return Mdb::Device::None;
    }
}

inline bool sumHolds(const QByteArray &d)
{
    int sum = 0;
    for (int i = 0; i + 1 < d.size(); ++i)
        sum += quint8(d[i]);
    return d.size() > 1 && quint8(sum) == quint8(d.back());
}

inline quint16 be16(const QByteArray &d, int at) { return quint16(quint8(d[at]) << 8 | quint8(d[at + 1])); }

} // namespace MdbBytes
