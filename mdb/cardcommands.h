#pragma once

#include "base/reading.h"

// Decoders of the controller's SETUP (0x11), VEND (0x13) and EXPANSION (0x17)
// sub-commands to the cashless device. Position 0 is the sub-command byte and
// the count includes it; each decoder rejects too few bytes with its title and
// the indented "Length error" and ignores bytes beyond the ones it reads.
void setupConfigData(Reading &r, const unsigned char *data, int count);
void setupMaxMinPrice(Reading &r, const unsigned char *data, int count);
void vendRequest(Reading &r, const unsigned char *data, int count);
void vendSuccess(Reading &r, const unsigned char *data, int count);
void expansionRequestID(Reading &r, const unsigned char *data, int count);
void expansionOptionalFeature(Reading &r, const unsigned char *data, int count);
