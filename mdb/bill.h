#pragma once

#include <QObject>
#include <QString>

// Bill validator decoders: pure functions from data bytes to an HTML fragment.
class Bill : public QObject
{
    Q_OBJECT
public:
    Bill() = default;

    static QString setup(const unsigned char *data, int count);
    static QString poll(const unsigned char *data, int count);
    static QString stacker(const unsigned char *data, int count);
    static QString security(const unsigned char *data, int count);
    static QString billType(const unsigned char *data, int count);
    static QString escrow(const unsigned char *data, int count);
};
