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

    static QString setup(const unsigned char *data, int count);
    static QString vend(const unsigned char *data, int count);
    static QString expansion(const unsigned char *data, int count);
    static QString poll(const unsigned char *data, int count);
};
