#pragma once

#include <QByteArray>
#include <QObject>

class QIODevice;

// Builds the program's commands to the adapter box and writes them to the
// serial port. Keeps no state: every command is built afresh.
class Comm : public QObject
{
    Q_OBJECT
public:
    explicit Comm(QIODevice *port, QObject *parent = nullptr);

    // Where the commands go from now on (the link's port of the moment).
    void setPort(QIODevice *port) { m_port = port; }

    void transmit(QByteArray &frame);
    void modeSet(int mode, int baud);
    void heart();
    void boot();

    // The frames as they go out, for callers that need the bytes.
    static QByteArray modeSetFrame(int mode, int baud);
    static QByteArray heartFrame();
    static QByteArray bootFrame();

private:
    QIODevice *m_port;
};
