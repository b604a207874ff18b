#include "mdb/card.h"

// Placeholders until the cashless device decoders land.
QString Card::setup(const unsigned char *, int) { return QString(); }
QString Card::vend(const unsigned char *, int) { return QString(); }
QString Card::expansion(const unsigned char *, int) { return QString(); }
QString Card::poll(const unsigned char *, int) { return QString(); }
