#pragma once

#include "base/reading.h"

#include <QString>

// The identification block that the controller sends in EXPANSION REQUEST ID
// and the reader returns as PERIPHERAL ID: one layout, two titles.
// Position 0 is the sub-command or response code; at least 30 bytes needed.
void cardIdentification(Reading &r, const QString &title, const unsigned char *data, int count);
