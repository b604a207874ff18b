#pragma once

#include "base/reading.h"

// Decoders of the cashless device's replies to POLL (0x12). Position 0 is the
// response code; each decoder rejects too few bytes with its title and the
// indented "Length error" and ignores bytes beyond the ones it reads.
void readerConfigData(Reading &r, const unsigned char *data, int count);
void beginSession(Reading &r, const unsigned char *data, int count);
void vendApproved(Reading &r, const unsigned char *data, int count);
void malfunction(Reading &r, const unsigned char *data, int count); // code 0x0A: error code
// The kind of a malfunction's error code by its upper half ("Reader failure").
QString malfunctionKind(quint8 code);
void peripheralID(Reading &r, const unsigned char *data, int count);
