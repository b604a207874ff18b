#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// One bus message as the simulated box captures it: who sent it, the payload
// as it goes into a bus-data frame, and its timing in box ticks (1 ms).
struct BusMessage
{
    enum Direction : quint8 { Master = 0, Slave = 1, SyncMark = 2 };

    quint8 direction = Master;
    QByteArray payload;
    quint32 gap = 0;      // ticks from the end of the previous message to this one's start
    quint32 duration = 0; // ticks from the first to the last byte
};

// Ticks that count bytes take on a line of the given rate and bits per byte
// (start, data, parity or mode, stop), rounded up; never less than 1.
quint32 byteTicks(int count, int bitsPerByte, int bitsPerSecond);

// The endless traffic of one bus, cycle after cycle. A cycle is a finished
// story (start-up, poll loop, customers); the next one starts right after.
class BusScenario
{
public:
    virtual ~BusScenario() = default;

    // The bus-mode index that the box puts into the frames.
    virtual quint8 mode() const = 0;

    // The next message; cycles are built on demand.
    BusMessage next();
    int cyclesStarted() const { return m_cycles; }

    // One whole cycle; number counts from 0.
    virtual QList<BusMessage> cycle(int number) = 0;

private:
    QList<BusMessage> m_pending;
    int m_pos = 0;
    int m_cycles = 0;
};
