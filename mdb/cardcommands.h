#pragma once

#include <QString>

// Decoders of the controller's SETUP (0x11), VEND (0x13) and EXPANSION (0x17)
// sub-commands to the cashless device. Position 0 is the sub-command byte and
// the count includes it; each decoder rejects too few bytes with its title and
// the indented "Length error" and ignores bytes beyond the ones it reads.
QString setupConfigData(const unsigned char *data, int count);
QString setupMaxMinPrice(const unsigned char *data, int count);
QString vendRequest(const unsigned char *data, int count);
QString vendSuccess(const unsigned char *data, int count);
QString expansionRequestID(const unsigned char *data, int count);
QString expansionOptionalFeature(const unsigned char *data, int count);
