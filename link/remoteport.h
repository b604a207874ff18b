#pragma once

#include "link/comportclient.h"
#include "link/remoteaddress.h"
#include "link/telnetcodec.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QIODevice>
#include <QList>

class QTcpSocket;
class QSocketNotifier;
class QTimer;

// The adapter's serial line on a serial server across the network, read and
// written as the link reads and writes a local port.
//
// connectTo() returns at once: the connection is made beside the event loop
// and ends in ready() (the device is open; over RFC 2217 the server has set
// the line to 115200 8N1 without flow control and said so, over raw TCP the
// connection has stood for a moment) or in failed() with the reason in
// words, at the latest when the connect time-out has passed. An open link
// that goes away (the server closed it, a reset, a write that failed) is
// closed and reported once by lost(), after the read under way has ended.
//
// Over raw TCP the bytes pass as they are. Over RFC 2217 a data byte 0xFF
// goes out as IAC IAC, and what comes in is cut into data and Telnet
// commands, which are answered as they come: a command byte never reaches
// the data. While the server has asked the client to hold its data
// (FLOWCONTROL-SUSPEND), what is written waits until it resumes.
//
// Like a serial port it reads through the socket unbuffered: a readyRead is
// not followed by another until the bytes have been read, so that the link
// can let a busy line rest between its reads.
class RemotePort : public QIODevice
{
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int RawSettleMs = 250; // a raw connection stands when it has lasted this long

    explicit RemotePort(QObject *parent = nullptr);
    ~RemotePort() override;

    // Drops any connection there is and begins to connect to the address.
    void connectTo(const RemoteAddress &address);
    bool isConnecting() const { return m_connecting; }
    RemoteAddress address() const { return m_address; }
    // Its interval is the connect time-out (tests make it short).
    QTimer *connectTimer() const { return m_connectTimer; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // The socket's own read notifier once connected (none while connecting,
    // when the port reads the server's answers by itself): a reader that
    // rests between reads turns it off, as it does a serial port's.
    QSocketNotifier *readNotifier() const;
    // Drops the connection, or the connecting, at once.
    void close() override;

    // The reason for a socket error, in words.
    static QString reasonFor(QAbstractSocket::SocketError error, const QString &text);

signals:
    void ready();
    void failed(const QString &reason);
    void lost(const QString &reason);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool isTelnet() const { return m_address.kind == RemoteAddress::Kind::Rfc2217; }
    void dropSocket();
    void onConnected();
    void onSocketReadyRead();
    void onSocketFault(const QString &reason);
    void onConnectTimeout();
    void negotiate();
    qint64 take(char *data, qint64 maxSize);
    bool answerCommands();
    bool sendRaw(const char *data, qint64 size);
    void send(const QByteArray &bytes);
    void finishConnect();
    void endConnect(const QString &reason);
    void scheduleLoss(const QString &reason);
    QString socketReason() const;
    QString withServerText(const QString &reason) const;

    QTcpSocket *m_socket = nullptr;
    QTimer *m_connectTimer;
    QTimer *m_settleTimer;
    RemoteAddress m_address;
    Telnet::Decoder m_decoder;
    QList<Telnet::Command> m_commands;
    ComPortClient m_client;
    QByteArray m_early; // data that came during the negotiation
    QByteArray m_held;  // written while the server had suspended our data
    bool m_connecting = false;
    quint64 m_generation = 0; // counts connections, so a late loss report finds its own
    bool m_lossPending = false;
};
