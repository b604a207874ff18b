#pragma once

#include <QObject>
#include <QString>

// Cashless device decoders: the four dispatchers; the sub-command decoders
// are free functions.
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
