/*
 * Makes up the traffic that the simulated box captures, for several kinds of bus.
 * BusScenario::next() asks for a cycle when its pending messages run out; each cycle() here then
 * returns a complete list of requests and answers. The cycle number varies addresses, counters or
 * digits, and the same number gives the same messages for the same settings. Payloads are
 * assembled first, with their check bytes, and then go through timed(), because the duration
 * follows from the final length.
 */
#include "sim/busscenarios.h"

#include "sim/mdbmessages.h"

namespace {
BusMessage timed(quint8 direction, const QByteArray &payload, quint32 gap, int bitsPerByte, int rate)
{
    BusMessage m;
    m.direction = direction;
    m.payload = payload;
    m.gap = gap;
    // Four bytes of 10 bits at 9600 bit/s take 4.17 ms, which byteTicks() rounds up to 5 ticks.
    m.duration = byteTicks(int(payload.size()), bitsPerByte, rate);
    return m;
}

// Takes ints so that callers can mix constants with computed values in one braced list; each is
// cut to its low byte.
QByteArray hexBytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
}

// ---- ieBus ----------------------------------------------------------------

QByteArray IebusScenario::payload(bool broadcast, quint16 master, quint16 slave, const QByteArray &data)
{
    // Addresses go high byte first. The length byte counts the data alone, while the one put in
    // front at the end counts the whole message with its checksum: one data byte makes a message
    // of 9, sent as 01 09 and those 9 bytes.
    QByteArray msg;
    msg.append(char(broadcast ? 0 : 1));
    msg.append(char(master >> 8)).append(char(master));
    msg.append(char(slave >> 8)).append(char(slave));
    msg.append(char(0x0F)).append(char(data.size())); // control, length
    msg.append(data);
    // The sum is taken before it is appended, so it covers everything from the broadcast flag to
    // the last data byte.
    msg.append(char(MdbSim::checksum(msg)));
    return hexBytes({0x01, char(msg.size())}) + msg;
}

QList<BusMessage> IebusScenario::cycle(int number)
{
    struct Exchange { bool broadcast; quint16 master, slave; QByteArray data; };
    // The remainder keeps the address within 0x880 to 0x8BF: cycle 70 uses 0x886. The same unit
    // registers and is later addressed within one cycle.
    const quint16 button = quint16(0x880 + (number % 64));
    // An ASCII digit that completes the amount below: cycle 7 sends "0157".
    const char digits = char(0x30 + number % 10);
    const Exchange exchanges[] = {
        {true, 0x800, 0xFFF, hexBytes({0x01})},                   // registration started
        {false, button, 0x800, hexBytes({0x81, 0x12, 0x34})},     // a button unit registers
        {true, 0x800, 0xFFF, hexBytes({0x10})},                   // registration canceled
        {true, 0x800, 0x901, hexBytes({0xC8})},                   // display request control
        {false, 0x800, 0x901, hexBytes({0xC1, 0x01})},
        {false, 0x901, 0x800, hexBytes({0xC1, 0x00})},            // the remote unit answers
        {false, 0x800, 0x932, QByteArray(1, char(0xC0)) + QByteArray("015") + digits}, // amount
        {true, 0x800, 0x8BF, hexBytes({0x50, 0x01})},             // LEDs on
        {true, 0x800, 0xFFF, hexBytes({0xC9, 0x02})},
        {true, 0x800, 0xFFF, hexBytes({0xCB, 0x03})},
        {false, 0x800, button, hexBytes({0xC0, 0x05})},           // button segment display
        {false, 0x932, 0x800, hexBytes({0x81})},
    };
    QList<BusMessage> out;
    for (const Exchange &e : exchanges) {
        // The direction is derived from the sending address, so a new exchange in the table needs
        // no direction of its own.
        const quint8 dir = e.master == 0x800 ? BusMessage::Master : BusMessage::Slave;
        out.append(timed(dir, payload(e.broadcast, e.master, e.slave, e.data), 20, 12, 17800));
    }
    return out;
}

// ---- VTS ------------------------------------------------------------------

QList<BusMessage> VtsScenario::cycle(int number)
{
    QList<BusMessage> out;
    // Each unit gets a sync mark, a request and an answer, so a cycle holds 12 messages.
    for (int unit = 1; unit <= 4; ++unit) {
        BusMessage sync;
        sync.direction = BusMessage::SyncMark;
        sync.gap = 30;
        // The mark has no payload to work a duration out from, so it is set by hand.
        sync.duration = 1;
        out.append(sync);
        // The mask wraps the counter to one byte: cycle 254 with unit 3 gives 1.
        const QByteArray request = hexBytes({0x55, unit, 0x02, (number + unit) & 0xFF});
        out.append(timed(BusMessage::Master, request, 1, 10, 9600));
        const QByteArray answer = hexBytes({0xAA, unit, 0x00, 0x20 + unit, 0x10 * unit});
        out.append(timed(BusMessage::Slave, answer, 2, 10, 9600));
    }
    return out;
}

// ---- VSI ------------------------------------------------------------------

QList<BusMessage> VsiScenario::cycle(int number)
{
    auto frame = [](const QByteArray &body) {
        // The check byte is the XOR of the body, without the 0x02 and 0x03 around it. "Q1" is 0x51
        // ^ 0x31 = 0x60, so the frame is 02 51 31 03 60.
        quint8 bcc = 0;
        for (char c : body)
            bcc ^= quint8(c);
        return QByteArray(1, 0x02) + body + QByteArray(1, 0x03) + QByteArray(1, char(bcc));
    };
    QList<BusMessage> out;
    const QByteArray status = "S" + QByteArray::number(number % 100);
    out.append(timed(BusMessage::Master, frame("Q1"), 50, 10, 9600));
    out.append(timed(BusMessage::Slave, frame(status), 3, 10, 9600));
    out.append(timed(BusMessage::Master, frame("P0150"), 20, 10, 9600));
    // This answer is a single bare byte and does not go through frame().
    out.append(timed(BusMessage::Slave, QByteArray(1, 0x06), 2, 10, 9600));
    return out;
}

// ---- raw modes ------------------------------------------------------------

int RawScenario::bitsPerSecond() const
{
    // m_baudIndex is a position in the table that the mode selects, so index 3 means 1000000 in
    // mode 7 and 38400 elsewhere. An index outside the table falls back to 125000 or 9600.
    static const int serial[] = {4800, 9600, 19200, 38400, 57600, 115200};
    static const int can[] = {125000, 250000, 500000, 1000000};
    if (m_mode == 7)
        return m_baudIndex >= 0 && m_baudIndex < 4 ? can[m_baudIndex] : 125000;
    return m_baudIndex >= 0 && m_baudIndex < 6 ? serial[m_baudIndex] : 9600;
}

BusMessage RawScenario::message(quint8 direction, const QByteArray &payload, quint32 gap) const
{
    // Mode 7 counts 14 bits per byte instead of 10. The 12 bytes of the status request take 13
    // ticks at 9600 bit/s but 2 at 115200.
    return timed(direction, payload, gap, m_mode == 7 ? 14 : 10, bitsPerSecond());
}

quint16 RawScenario::modbusCrc(const QByteArray &bytes)
{
    // CRC-16 as Modbus uses it, worked bit by bit from the low end. Empty input returns the start
    // value 0xFFFF.
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        // The cast matters: where char is signed, a byte from 0x80 up would be sign-extended and
        // flip the high half of the CRC too.
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

void RawScenario::textCycle(QList<BusMessage> &out, int number) const
{
    // At most three digits, so the status line stays short however long the simulation runs.
    const QByteArray n = QByteArray::number(number % 1000);
    out.append(message(BusMessage::Master, "AT+STATUS?\r\n", 100));
    out.append(message(BusMessage::Slave, "+STATUS: READY," + n + "\r\nOK\r\n", 5));
    out.append(message(BusMessage::Master, "AT+PRICE=3,150\r\n", 40));
    out.append(message(BusMessage::Slave, "OK\r\n", 4));
}

void RawScenario::debugCycle(QList<BusMessage> &out, int number) const
{
    const QByteArray n = QByteArray::number(number % 1000);
    out.append(message(BusMessage::Master, "[dbg] vend loop " + n + "\r\n", 120));
    out.append(message(BusMessage::Master, "[dbg] temp=4.5C door=closed\r\n", 30));
    // Sent in the other direction, and the cycle ends without a reply to it.
    out.append(message(BusMessage::Slave, "> stats\r\n", 60));
}

void RawScenario::modbusCycle(QList<BusMessage> &out, int number) const
{
    auto withCrc = [](QByteArray b) {
        const quint16 crc = modbusCrc(b);
        return b.append(char(crc & 0xFF)).append(char(crc >> 8)); // low byte first
    };
    // Units 1 to 3 take turns: cycle 5 addresses unit 3.
    const int unit = 1 + number % 3;
    out.append(message(BusMessage::Master, withCrc(hexBytes({unit, 0x03, 0x00, 0x10, 0x00, 0x02})), 80));
    // Answers the read of two registers from 0x0010 with 4 data bytes: 0x002D, then 0x0100 plus
    // the low byte of the cycle number. The byte count must match the data that follows.
    out.append(message(BusMessage::Slave, withCrc(hexBytes({unit, 0x03, 0x04, 0x00, 0x2D, 0x01, number & 0xFF})), 4));
    out.append(message(BusMessage::Master, withCrc(hexBytes({unit, 0x06, 0x00, 0x20, 0x00, 0x01})), 30));
    // A write of a single register is confirmed by an echo, so these bytes must stay equal to the
    // request's.
    out.append(message(BusMessage::Slave, withCrc(hexBytes({unit, 0x06, 0x00, 0x20, 0x00, 0x01})), 4));
}

void RawScenario::canCycle(QList<BusMessage> &out, int number) const
{
    // Identifier (11 bit, two bytes), length, data.
    out.append(message(BusMessage::Master, hexBytes({0x01, 0x23, 0x02, 0x10, number & 0xFF}), 50));
    out.append(message(BusMessage::Slave, hexBytes({0x05, 0x81, 0x04, 0x4B, 0x00, 0x00, 0x01}), 2));
    // Identifier 0x700 with a full 8 data bytes, the most a classic CAN frame carries. The third
    // byte must agree with the number of bytes after it.
    out.append(message(BusMessage::Master, hexBytes({0x07, 0x00, 0x08, 0, 1, 2, 3, 4, 5, 6, 7}), 20));
}

QList<BusMessage> RawScenario::cycle(int number)
{
    QList<BusMessage> out;
    // The mode numbers must agree with bitsPerSecond() and message(), which also test for 7;
    // otherwise CAN payloads would get serial timing.
    switch (m_mode) {
    case 5:
        debugCycle(out, number);
        break;
    case 6:
        modbusCycle(out, number);
        break;
    case 7:
        canCycle(out, number);
        break;
    default: // 232 and TTL
        textCycle(out, number);
        break;
    }
    return out;
}
