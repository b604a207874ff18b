#pragma once

#include <QObject>
#include <QString>

// Bill validator decoders: pure functions from data bytes to an HTML fragment.
class Bill : public QObject
{
    Q_OBJECT
public:
    Bill() = default;

    static QString setup(const unsigned char *data, int count);
    static QString poll(const unsigned char *data, int count);
    static QString stacker(const unsigned char *data, int count);
    static QString security(const unsigned char *data, int count);
    static QString billType(const unsigned char *data, int count);
    static QString escrow(const unsigned char *data, int count);

    // EXPANSION (0x37): the sub-command's name, FEATURE ENABLE with its bits.
    // Bytes as for the other commands: from the sub-command on, no checksum.
    static QString expansion(const unsigned char *data, int count);
    static bool hasExpansionSubcommand(unsigned char code);
    // Replies to EXPANSION 0x00 (29 bytes) and 0x02 (33 bytes, with the
    // optional feature bits).
    static QString identification(const unsigned char *data, int count);
    static QString identificationWithOptions(const unsigned char *data, int count);
};
