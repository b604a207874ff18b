#pragma once

#include "base/reading.h"

#include <QObject>
#include <QString>

// Bill validator decoders: pure functions from data bytes to a reading.
class Bill : public QObject
{
    Q_OBJECT
public:
    Bill() = default;

    static void setup(Reading &r, const unsigned char *data, int count);
    static void poll(Reading &r, const unsigned char *data, int count);
    static void stacker(Reading &r, const unsigned char *data, int count);
    static void security(Reading &r, const unsigned char *data, int count);
    static void billType(Reading &r, const unsigned char *data, int count);
    static void escrow(Reading &r, const unsigned char *data, int count);

    // EXPANSION (0x37): the sub-command's name, FEATURE ENABLE with its bits.
    // Bytes as for the other commands: from the sub-command on, no checksum.
    static void expansion(Reading &r, const unsigned char *data, int count);
    static bool hasExpansionSubcommand(unsigned char code);
    // Replies to EXPANSION 0x00 (29 bytes) and 0x02 (33 bytes, with the
    // optional feature bits).
    static void identification(Reading &r, const unsigned char *data, int count);
    static void identificationWithOptions(Reading &r, const unsigned char *data, int count);

    // The name of a POLL status byte 0x01..0x0C ("Validator Jammed"); empty
    // for any other byte.
    static QString statusName(unsigned char status);
};
