#pragma once

#include <QObject>
#include <QString>

#include "mdb/cardcommands.h"
#include "mdb/cardresponses.h"

// Cashless device decoders: the four dispatchers. They read the sub-command
// or response code at position 0 and hand the same pointer and count to the
// free decoders declared in cardcommands.h and cardresponses.h.
class Card : public QObject
{
    Q_OBJECT
public:
    explicit Card(QObject *parent = nullptr) : QObject(parent) {}

    static void setup(Reading &r, const unsigned char *data, int count);
    static void vend(Reading &r, const unsigned char *data, int count);
    static void expansion(Reading &r, const unsigned char *data, int count);
    static void poll(Reading &r, const unsigned char *data, int count);
};
