#pragma once

#include "support/mdbbus.h"

#include <QByteArrayList>

// MDB traffic with every kind of fault the MDB monitor and the event log
// tell, among ordinary traffic: for the event and vend tests and the tool's.
namespace MdbFaults {

// Every kind of fault the MDB monitor tells, among ordinary traffic.
inline QByteArrayList fixture()
{
    const auto s = MdbBus::summed;
    MdbBus b;
    b.vmc(3, "0B 0B").reply(1, s("0B")).ack(1, "00");                               // JUST RESET
    b.vmc(3, "09 09").reply(1, s("03 18 40 05 02 00 3F 01 02 04 0A 14 28 00 00 00 00 00 00 00 00 00 00"))
        .ack(1, "00");                                                              // setup: coin values
    b.vmc(3, "0B 0B").reply(1, s("07")).ack(1, "00");                               // tube jam
    b.vmc(3, "0B 0B").reply(1, s("07")).ack(1, "00");                               // still: no new event
    b.vmc(3, "0B 0B").reply(1, "00");                                               // over
    b.vmc(3, "0B 0B").reply(1, s("07 0C")).ack(1, "00");                            // tube jam, coin jam
    b.vmc(3, "0B 0B").reply(1, s("52")).ack(1, "00");                               // cut off
    b.vmc(3, "0B 0B").reply(1, s("52 19")).ack(1, "00");                            // a coin to its tube
    b.vmc(3, "66 66");                                                              // unknown command
    b.vmc(3, s("0F 7F")).reply(1, "00");                                            // unknown sub-command
    b.vmc(3, "30 30").reply(1, "00");
    b.vmc(3, "33 33").reply(1, s("06 05")).ack(1, "00");                            // reset, jammed
    b.vmc(3, "33 33").reply(1, "03 04").ack(1, "FF");                               // checksum, NAK
    b.vmc(3, "33 33").reply(1, s("08")).ack(1, "00");                               // cash box out
    b.vmc(3, "33 33").reply(9, "00");                                               // late
    b.vmc(3, "33 33").reply(1, s("80")).ack(1, "00");                               // a bill stacked
    b.vmc(3, "0B 0B").reply(1, s("02")).ack(1, "AA").reply(1, s("02")).ack(1, "00"); // RET
    b.vmc(3, "0A 0B").reply(1, "FF");                                               // bad command, NAKed
    b.vmc(3, "0B 0B").reply(1, s("02")).ack(1, "55");                               // unknown data
    b.vmc(3, "10 10").reply(1, "00");
    b.vmc(3, "12 12").reply(1, s("00")).ack(1, "00");                               // reader JUST RESET
    b.vmc(3, "12 12").reply(1, s("01 01 18 40 01 02 05 00")).ack(1, "00");          // level 1 reader
    b.vmc(3, "12 12").reply(1, s("03 01 F4")).ack(1, "00");                         // level 1 BEGIN SESSION
    b.vmc(3, s("13 00 00 96 00 0C")).reply(1, "00");
    b.vmc(3, "12 12").reply(1, s("06")).ack(1, "00");                               // denied
    b.vmc(3, s("13 00 00 50 00 05")).reply(1, "00").vmc(3, s("13 01")).reply(1, "00");
    b.vmc(3, "12 12").reply(1, s("06")).ack(1, "00");                               // cancelled
    b.vmc(3, s("13 00 00 64 00 07")).reply(1, "00");
    b.vmc(3, "12 12").reply(1, s("05 00 64")).ack(1, "00");
    b.vmc(3, s("13 03")).reply(1, "00");                                            // failed
    b.vmc(3, s("13 04")).reply(1, "00").vmc(3, "12 12").reply(1, s("07")).ack(1, "00");
    b.vmc(3, "12 12").reply(1, s("03 01 F4 00")).ack(1, "00");                      // length error
    b.vmc(3, "12 12").reply(1, s("0A 83")).ack(1, "00");                            // malfunction
    b.vmc(3, "60 60").vmc(3, "60 60").vmc(3, "60 60").vmc(3, "60 60");              // never answers
    b.vmc(3, "0B 0B").vmc(3, "0B 0B").vmc(3, "0B 0B").vmc(3, "0B 0B");              // stops answering
    b.vmc(3, "0B 0B").reply(1, "00");                                               // and again
    return b.frames;
}

} // namespace MdbFaults
