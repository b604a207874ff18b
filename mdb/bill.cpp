#include "mdb/bill.h"

// Placeholders until the bill validator decoders land.
QString Bill::setup(const unsigned char *, int) { return QString(); }
QString Bill::poll(const unsigned char *, int) { return QString(); }
QString Bill::stacker(const unsigned char *, int) { return QString(); }
QString Bill::security(const unsigned char *, int) { return QString(); }
QString Bill::billType(const unsigned char *, int) { return QString(); }
QString Bill::escrow(const unsigned char *, int) { return QString(); }
