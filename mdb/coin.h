#pragma once

#include "base/mdbtypes.h"
#include "base/reading.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// Coin changer decodings. Each takes all data bytes of one MDB message
// (the command byte, or the first byte of the changer's reply, at position 0;
// the checksum last) and appends to a reading. None holds state and none
// reads beyond the message: a message too short for the fixed positions of
// COIN TYPE, FEATURE ENABLE or tube status shows its title and "Length error".
class Coin : public QObject
{
    Q_OBJECT
public:
    Coin() = default;

    // The EXPANSION sub-commands that have a name.
    static QList<quint8> expansionSubcommandCodes();

    // VMC commands.
    static void coinType(Reading &r, const QByteArray &data);  // COIN TYPE 0x0C
    static void expansion(Reading &r, const QByteArray &data); // EXPANSION 0x0F
    // DISPENSE 0x0D: count and coin type, with the coin's value once the
    // changer's setup (null: not seen) gives it.
    static void dispense(Reading &r, const QByteArray &data, const Mdb::Setup *setup);

    // Changer replies. Those with a fixed layout add nothing for a message
    // of any other length (shown as hex only).
    static void setupInformation(Reading &r, const QByteArray &data); // to SETUP, 24 bytes
    static void tubeStatus(Reading &r, const QByteArray &data);       // to TUBE STATUS
    static void justReset(Reading &r, const QByteArray &data);        // to POLL, 0x0B + checksum
    static bool isJustReset(const QByteArray &data);
    // To POLL: JUST RESET, or up to 16 activity bytes, one line each, with
    // the coin values once the changer's setup (null: not seen) gives them.
    static void pollReply(Reading &r, const QByteArray &data, const Mdb::Setup *setup);
    static void identification(Reading &r, const QByteArray &data);   // to IDENTIFICATION, 34 bytes
    static void changerDiagnosticStatus(Reading &r, const QByteArray &bytes); // to SEND DIAGNOSTIC STATUS

    // The name of a POLL status activity 0000XXXX ("Tube Jam"); empty for a
    // code that has none.
    static QString statusName(quint8 code);
};
