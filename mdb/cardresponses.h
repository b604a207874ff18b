#pragma once

#include <QString>

// Decoders of the cashless device's replies to POLL (0x12). Position 0 is the
// response code; each decoder rejects too few bytes with its title and the
// indented "Length error" and ignores bytes beyond the ones it reads.
QString readerConfigData(const unsigned char *data, int count);
QString beginSession(const unsigned char *data, int count);
QString vendApproved(const unsigned char *data, int count);
QString peripheralID(const unsigned char *data, int count);
