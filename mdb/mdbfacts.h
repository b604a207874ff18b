#pragma once

#include "base/logrecord.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

// The facts of MDB messages as values, not text: what the device summary
// counts and what the coin changer's POLL decoding shows. Every function
// checks the length before it reads a field and never reads past the bytes
// it is given.
namespace MdbFacts {

// One activity of a coin changer's POLL reply.
struct CoinActivity
{
    enum Kind : quint8 {
        Dispensed,  // 1YYYXXXX ZZZZZZZZ: coins paid out by hand
        Deposited,  // 01YYXXXX ZZZZZZZZ
        Slugs,      // 001XXXXX
        Status,     // 0000XXXX
        Incomplete, // a two-byte activity cut off by the end of the reply
    };
    Kind kind;
    quint8 first = 0;     // the activity's first byte
    quint8 type = 0;      // coin type; for Status the code
    quint8 count = 0;     // coins dispensed, or slugs
    quint8 routing = 0;   // Mdb::CoinRouting of a deposited coin
    quint8 inTube = 0;    // coins now in the tube of that type
};

constexpr int MaxActivities = 16;

// The activities of the bytes before a POLL reply's checksum, in order.
// count must be at most MaxActivities.
QVarLengthArray<CoinActivity, MaxActivities> coinActivities(const unsigned char *data, int count);

// Replies with a fixed layout; the bytes without the checksum.
std::optional<Mdb::Setup> coinSetup(const unsigned char *data, int count);   // exactly 23
std::optional<Mdb::Setup> billSetup(const unsigned char *data, int count);   // exactly 27
std::optional<Mdb::Setup> readerConfig(const unsigned char *data, int count); // code 0x01, at least 8
std::optional<Mdb::Identity> coinIdentity(const unsigned char *data, int count); // exactly 33
// The bill validator's 29-byte level 1 identification, or the 33-byte one
// with its option bits.
std::optional<Mdb::Identity> billIdentity(const unsigned char *data, int count);
std::optional<Mdb::Identity> readerIdentity(const unsigned char *data, int count); // code 0x09, at least 30

// The facts of a classified record whose checksum holds: its setup, identity
// and events, by device and command.
void addCommandFacts(LogRecord &record);
void addReplyFacts(LogRecord &record);

// An amount in bus units times the scaling factor, with the decimal places
// ("2.00"); an amount of 0 with 2 places is "0.00".
QString money(qint64 units, quint16 scaling, quint8 decimals);

} // namespace MdbFacts
