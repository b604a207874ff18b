#pragma once

#include "sim/busmessage.h"

#include <QByteArray>

// ieBus: the controller 0x800 and its units (button units 0x880..0x8BF, the
// remote unit 0x901, the amount unit 0x932), broadcast and individual. Each
// payload is two leading bytes (a link header the monitor skips) and the
// message: broadcast flag, master, slave, control, length, data, checksum.
class IebusScenario : public BusScenario
{
public:
    quint8 mode() const override { return 4; }
    QList<BusMessage> cycle(int number) override;

    // One payload: lead bytes, message, additive checksum.
    static QByteArray payload(bool broadcast, quint16 master, quint16 slave, const QByteArray &data);
};

// VTS: a sync mark (direction 2, no payload) before every master telegram,
// answered by the slave.
class VtsScenario : public BusScenario
{
public:
    quint8 mode() const override { return 2; }
    QList<BusMessage> cycle(int number) override;
};

// VSI: framed requests and answers (STX .. ETX, block check).
class VsiScenario : public BusScenario
{
public:
    quint8 mode() const override { return 1; }
    QList<BusMessage> cycle(int number) override;
};

// The five raw modes: "232" and "TTL" carry a text protocol of a serial
// peripheral, "Debug" a controller's debug lines, "485" Modbus requests and
// answers, "CAN" frames (identifier, length, data). The baud index of the
// mode-set picks the byte timing.
class RawScenario : public BusScenario
{
public:
    RawScenario(quint8 mode, int baudIndex) : m_mode(mode), m_baudIndex(baudIndex) {}
    quint8 mode() const override { return m_mode; }
    QList<BusMessage> cycle(int number) override;

    // Bits per second of a baud index for this mode (serial or CAN table).
    int bitsPerSecond() const;
    static quint16 modbusCrc(const QByteArray &bytes);

private:
    BusMessage message(quint8 direction, const QByteArray &payload, quint32 gap) const;
    void textCycle(QList<BusMessage> &out, int number) const;
    void debugCycle(QList<BusMessage> &out, int number) const;
    void modbusCycle(QList<BusMessage> &out, int number) const;
    void canCycle(QList<BusMessage> &out, int number) const;

    quint8 m_mode;
    int m_baudIndex;
};
