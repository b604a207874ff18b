#pragma once

#include "base/mdbtypes.h"

#include "sim/busmessage.h"

#include <QByteArray>
#include <QList>
#include <initializer_list>

// Builds MDB conversations message by message with the usual timing: the
// controller waits a few ticks between commands, a peripheral answers within
// a tick, and the controller acknowledges every data answer.
class MdbScript
{
public:
    static constexpr quint32 CommandGap = 3;
    static constexpr quint32 ReplyGap = 1;
    static constexpr quint32 LateGap = Mdb::LateGap + 3; // more than a peripheral may take
    static constexpr quint32 RoundGap = 40;

    static QByteArray bytes(std::initializer_list<int> values);
    // Text padded with blanks (or cut) to width bytes, as in identification fields.
    static QByteArray field(const char *text, int width);

    void command(const QByteArray &bytes, quint32 gap = CommandGap);
    void ack(quint32 gap = ReplyGap);               // peripheral ACK
    void controller(quint8 value, quint32 gap = ReplyGap); // VMC ACK, RET or NAK
    // A data answer followed by the controller's ACK.
    void answer(const QByteArray &bytes, quint32 gap = ReplyGap);
    // Command answered with the peripheral's ACK.
    void acked(const QByteArray &bytes, quint32 gap = CommandGap);
    // Command answered with data, which the controller acknowledges.
    void exchange(const QByteArray &cmd, const QByteArray &reply, quint32 gap = CommandGap);
    void append(const BusMessage &message) { messages.append(message); }

    QList<BusMessage> messages;
};

// The MDB traffic of a vending machine with a coin changer, a bill validator
// and two cashless readers (the second one misses its first RESET and is set
// up later, with a sale of its own). A full cycle is the controller's start-up of every device, the
// poll loop and the customer stories, with the occasional late reply, NAK and
// bad checksum; every decoding of the monitor appears in each cycle. The idle
// variant runs only the start-up once and then the poll loop.
class MdbScenario : public BusScenario
{
public:
    enum Variant { Full, Idle };
    explicit MdbScenario(Variant variant = Full) : m_variant(variant) {}

    quint8 mode() const override { return 0; }
    QList<BusMessage> cycle(int number) override;

    // The parts of a cycle, also used by the tests.
    static void startUp(MdbScript &s);
    static void pollRound(MdbScript &s);
    static void coinStory(MdbScript &s);
    static void billStory(MdbScript &s);
    static void cashlessSale(MdbScript &s);
    static void deniedVend(MdbScript &s);
    static void secondReaderSale(MdbScript &s);
    static void faults(MdbScript &s);

private:
    Variant m_variant;
};
