// The MDB vending machine: the controller's start-up of its peripherals, the
// poll loop and the customer stories. Values are those of a machine with a
// scale factor of 5 (coins) and 100 (bills) and prices in scaled units.
#include "sim/mdbscenario.h"

#include "sim/mdbmessages.h"

namespace {
using B = MdbScript;

QByteArray identification(const char *maker, const char *serial, const char *model, int v1, int v2)
{
    return B::field(maker, 3) + B::field(serial, 12) + B::field(model, 12) + B::bytes({v1, v2});
}

void coinStartUp(MdbScript &s)
{
    s.acked(B::bytes({0x08}), MdbScript::RoundGap); // RESET
    s.exchange(B::bytes({0x0B}), B::bytes({0x0B}));  // POLL: JUST RESET
    // SETUP: level 3, ISO 4217 840, scale 5, 2 decimals, routing, credits.
    s.exchange(B::bytes({0x09}), B::bytes({0x03, 0x18, 0x40, 0x05, 0x02, 0x00, 0x3F,
                                            1, 2, 4, 10, 20, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // EXPANSION IDENTIFICATION, features: alternative payout, extended diagnostic.
    s.exchange(B::bytes({0x0F, 0x00}),
               identification("SIM", "CC0000000042", "CHANGER 7", 0x01, 0x20) + B::bytes({0, 0, 0, 0x03}));
    s.acked(B::bytes({0x0F, 0x01, 0x00, 0x00, 0x00, 0x03})); // FEATURE ENABLE
    s.exchange(B::bytes({0x0A}), B::bytes({0x00, 0x03, 12, 30, 25, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    s.acked(B::bytes({0x0C, 0x00, 0x3F, 0x00, 0x3C})); // COIN TYPE
}

void billStartUp(MdbScript &s)
{
    s.acked(B::bytes({0x30}));                            // RESET
    s.exchange(B::bytes({0x33}), B::bytes({0x06, 0x09})); // POLL: reset, disabled
    // SETUP: level 2, ISO 4217 840, scale 100, 2 decimals, stacker 500,
    // security levels, escrow, credits.
    s.exchange(B::bytes({0x31}), B::bytes({0x02, 0x18, 0x40, 0x00, 0x64, 0x02, 0x01, 0xF4, 0x00, 0x03, 0xFF,
                                            5, 10, 20, 50, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // EXPANSION: level 1 identification, then the one with option bits
    // (file transport), and the controller enables none of them.
    s.exchange(B::bytes({0x37, 0x00}), identification("SIM", "BV0000000007", "VALIDATOR 2", 0x02, 0x11));
    s.exchange(B::bytes({0x37, 0x02}),
               identification("SIM", "BV0000000007", "VALIDATOR 2", 0x02, 0x11) + B::bytes({0, 0, 0, 0x01}));
    s.acked(B::bytes({0x37, 0x01, 0x00, 0x00, 0x00, 0x00})); // FEATURE ENABLE
    s.acked(B::bytes({0x32, 0x00, 0x03}));             // SECURITY
    s.acked(B::bytes({0x34, 0x00, 0x0F, 0x00, 0x0F})); // BILL TYPE
    s.exchange(B::bytes({0x36}), B::bytes({0x00, 0x1E})); // STACKER: 30 bills
}

void cashlessStartUp(MdbScript &s)
{
    s.acked(B::bytes({0x10}));                      // RESET
    s.exchange(B::bytes({0x12}), B::bytes({0x00})); // POLL: Just Reset
    // SETUP config: VMC level 3, 16 columns, 2 rows, full ASCII.
    s.acked(B::bytes({0x11, 0x00, 0x03, 0x10, 0x02, 0x01}));
    // Reader config: level 3, 840, scale 1, 2 decimals, 5 s, restore funds + cash sale.
    s.exchange(B::bytes({0x12}), B::bytes({0x01, 0x03, 0x18, 0x40, 0x01, 0x02, 0x05, 0x09}));
    s.acked(B::bytes({0x11, 0x01, 0x01, 0xF4, 0x00, 0x32})); // max 500, min 50
    s.acked(B::bytes({0x17, 0x00}) + identification("SIM", "VMC000000001", "CONTROLLER 3", 0x03, 0x01));
    s.exchange(B::bytes({0x12}), B::bytes({0x09}) + identification("SIM", "CR0000000099", "READER 5", 0x01, 0x07)
                                     + B::bytes({0, 0, 0, 0x25}));
    s.acked(B::bytes({0x17, 0x04, 0x00, 0x00, 0x00, 0x25})); // optional features
    s.acked(B::bytes({0x14, 0x01}));                         // READER ENABLE
}
}

void MdbScenario::startUp(MdbScript &s)
{
    coinStartUp(s);
    billStartUp(s);
    cashlessStartUp(s);
    s.command(B::bytes({0x60})); // second reader: RESET, still starting, no answer
}

void MdbScenario::pollRound(MdbScript &s)
{
    s.acked(B::bytes({0x0B}), MdbScript::RoundGap);
    s.acked(B::bytes({0x33}));
    s.acked(B::bytes({0x12}));
}

void MdbScenario::coinStory(MdbScript &s)
{
    s.exchange(B::bytes({0x0B}), B::bytes({0x52, 0x19}), MdbScript::RoundGap); // coin type 2 to its tube
    s.exchange(B::bytes({0x0B}), B::bytes({0x43, 0x00}));                     // coin type 3 to the cash box
    s.exchange(B::bytes({0x0A}), B::bytes({0x00, 0x03, 12, 31, 25, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    s.acked(B::bytes({0x0D, 0x12}));                                          // DISPENSE one coin of type 2
    s.exchange(B::bytes({0x0B}), B::bytes({0x02}));                           // payout busy
    s.exchange(B::bytes({0x0F, 0x05}), B::bytes({0x03, 0x00, 0x05, 0x20}));   // diagnostic status
    // A slug and a rejected coin of type 1 in one answer; then the service
    // man pays out a coin of type 2 by hand.
    s.exchange(B::bytes({0x0B}), B::bytes({0x21, 0x71, 0x1F}), MdbScript::RoundGap);
    s.exchange(B::bytes({0x0B}), B::bytes({0x92, 0x18}));
}

void MdbScenario::billStory(MdbScript &s)
{
    s.exchange(B::bytes({0x33}), B::bytes({0x90}), MdbScript::RoundGap); // bill type 0 in escrow
    s.acked(B::bytes({0x35, 0x01}));                                     // ESCROW: stack it
    s.acked(B::bytes({0x33}));
    s.exchange(B::bytes({0x33}), B::bytes({0x80}));                      // stacked
    s.exchange(B::bytes({0x36}), B::bytes({0x00, 0x1F}));
    s.exchange(B::bytes({0x33}), B::bytes({0x91}));                      // bill type 1 in escrow
    s.acked(B::bytes({0x35, 0x00}));                                     // ESCROW: return it
    s.exchange(B::bytes({0x33}), B::bytes({0xA1, 0x41}));                // returned; one try while disabled
}

void MdbScenario::cashlessSale(MdbScript &s)
{
    s.exchange(B::bytes({0x12}), B::bytes({0x03, 0x01, 0xF4, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00}),
               MdbScript::RoundGap);                              // BEGIN SESSION, 500 available
    s.acked(B::bytes({0x13, 0x00, 0x00, 0x96, 0x00, 0x0C}));      // VEND REQUEST 150, item 12
    s.acked(B::bytes({0x12}));
    s.exchange(B::bytes({0x12}), B::bytes({0x05, 0x00, 0x96}));   // VEND APPROVED
    s.acked(B::bytes({0x13, 0x02, 0x00, 0x0C}));                  // VEND SUCCESS
    s.acked(B::bytes({0x13, 0x04}));                              // SESSION COMPLETE
    s.exchange(B::bytes({0x12}), B::bytes({0x07}));               // END SESSION
}

void MdbScenario::deniedVend(MdbScript &s)
{
    s.exchange(B::bytes({0x12}), B::bytes({0x03, 0x00, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00}),
               MdbScript::RoundGap);                              // BEGIN SESSION, 100 available
    s.acked(B::bytes({0x13, 0x00, 0x00, 0xFA, 0x00, 0x05}));      // VEND REQUEST 250, item 5
    s.exchange(B::bytes({0x12}), B::bytes({0x06}));               // VEND DENIED
    s.acked(B::bytes({0x13, 0x00, 0x00, 0x50, 0xFF, 0xFF}));      // VEND REQUEST 80, no item number
    s.acked(B::bytes({0x13, 0x01}));                              // the customer cancels
    s.exchange(B::bytes({0x12}), B::bytes({0x06}));
    s.acked(B::bytes({0x13, 0x04}));
    s.exchange(B::bytes({0x12}), B::bytes({0x07}));
}

// The second reader, whose first RESET at start-up went unanswered: reset
// again, set up, and one card sale.
void MdbScenario::secondReaderSale(MdbScript &s)
{
    s.acked(B::bytes({0x60}), MdbScript::RoundGap);                     // RESET
    s.exchange(B::bytes({0x62}), B::bytes({0x00}));                     // POLL: Just Reset
    s.acked(B::bytes({0x61, 0x00, 0x03, 0x10, 0x02, 0x01}));            // SETUP config
    // Reader config: level 1, 840, scale 10, 2 decimals, 5 s, restore funds.
    s.exchange(B::bytes({0x62}), B::bytes({0x01, 0x01, 0x18, 0x40, 0x0A, 0x02, 0x05, 0x01}));
    s.acked(B::bytes({0x61, 0x01, 0x00, 0x32, 0x00, 0x05}));            // max 50, min 5
    s.acked(B::bytes({0x67, 0x00}) + identification("SIM", "VMC000000001", "CONTROLLER 3", 0x03, 0x01));
    s.exchange(B::bytes({0x62}), B::bytes({0x09}) + identification("SIM", "CR0000000100", "READER 6", 0x02, 0x00));
    s.acked(B::bytes({0x64, 0x01}));                                    // READER ENABLE
    s.exchange(B::bytes({0x62}), B::bytes({0x03, 0x00, 0x32, 0x00, 0x00, 0x56, 0x78, 0x00, 0x00, 0x00}));
    s.acked(B::bytes({0x63, 0x00, 0x00, 0x0F, 0x00, 0x03}));            // VEND REQUEST 15, item 3
    s.exchange(B::bytes({0x62}), B::bytes({0x05, 0x00, 0x0F}));         // VEND APPROVED
    s.acked(B::bytes({0x63, 0x02, 0x00, 0x03}));                        // VEND SUCCESS
    s.acked(B::bytes({0x63, 0x04}));                                    // SESSION COMPLETE
    s.exchange(B::bytes({0x62}), B::bytes({0x07}));                     // END SESSION
}

void MdbScenario::faults(MdbScript &s)
{
    s.acked(B::bytes({0x0B}), MdbScript::RoundGap);
    s.command(B::bytes({0x33}));
    s.ack(MdbScript::LateGap); // a late ACK
    // A bill poll answer with a bad checksum: the controller NAKs, polls again.
    s.command(B::bytes({0x33}));
    BusMessage bad = MdbSim::message(BusMessage::Slave, B::bytes({0x03, 0x04}), B::bytes({0, 1}), MdbScript::ReplyGap);
    s.append(bad);
    s.controller(MdbSim::Nak);
    s.exchange(B::bytes({0x33}), B::bytes({0x03}));
    // The controller asks for a retransmission of a coin poll answer.
    s.command(B::bytes({0x0B}));
    s.append(MdbSim::response(B::bytes({0x02}), MdbScript::ReplyGap));
    s.controller(MdbSim::Ret);
    s.answer(B::bytes({0x02}));
    // A command that reaches the changer corrupted is NAKed.
    s.append(MdbSim::message(BusMessage::Master, B::bytes({0x0A, 0x0B}), B::bytes({1, 0}), MdbScript::CommandGap));
    s.append(MdbSim::peripheralByte(MdbSim::Nak, MdbScript::ReplyGap));
    // A late tube status answer.
    s.command(B::bytes({0x0A}));
    s.append(MdbSim::response(B::bytes({0x00, 0x03, 12, 30, 25, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 7));
    s.controller(MdbSim::Ack);
}

QList<BusMessage> MdbScenario::cycle(int number)
{
    MdbScript s;
    if (number == 0 || m_variant == Full)
        startUp(s);
    if (m_variant == Idle) {
        for (int i = 0; i < 10; ++i)
            pollRound(s);
        return s.messages;
    }
    void (*const parts[])(MdbScript &) = {coinStory, billStory, cashlessSale, deniedVend, secondReaderSale, faults};
    for (auto part : parts) {
        pollRound(s);
        pollRound(s);
        part(s);
    }
    pollRound(s);
    return s.messages;
}
