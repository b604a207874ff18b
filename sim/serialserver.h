#pragma once

#include "link/telnetcodec.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// A serial server, as a small computer beside a vending machine runs one:
// it offers one serial device (the simulated box's pseudo-terminal) on a TCP
// port, as raw bytes or as Telnet with the COM port control option (RFC
// 2217), so that the remote path is run without hardware.
//
// The device is opened when a client connects and closed when it leaves; a
// new client takes the device from the one before. What the device sends
// goes to the client (over Telnet with every 0xFF doubled), what the client
// sends goes to the device. A device that hangs up (the box unplugged)
// closes the client's connection. Over Telnet the server offers binary
// transmission, suppressed go-aheads and the COM port option, and answers
// each line setting with the value it set on the device: the rate as asked
// (of 9600 to 230400; keepBaud: a server whose line stays at that rate,
// whatever the client asks), and always 8 data bits, no parity, 1 stop bit
// and no flow control, the only line it has.
class SerialServer : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0; // 0: any free port
        bool rfc2217 = false;
        quint32 keepBaud = 0;
    };

    explicit SerialServer(const Config &config, QObject *parent = nullptr);
    ~SerialServer() override;

    bool listen();
    quint16 port() const;
    QString errorString() const { return m_error; }
    // The address a client opens: tcp://HOST:PORT or rfc2217://HOST:PORT.
    QString url() const;
    // The device the next client gets (the box's pty after a replug).
    void setDevice(const QString &path) { m_devicePath = path; }
    bool hasClient() const { return m_client != nullptr; }
    quint32 baud() const { return m_baud; } // as the last client set it

signals:
    void clientConnected();
    void clientLeft();

private:
    void onNewConnection();
    void dropClient();
    bool openDevice();
    void closeDevice();
    void readDevice();
    void readClient();
    void writeDevice(const QByteArray &bytes);
    void flushDevice();
    QByteArray answer(const Telnet::Command &command);
    QByteArray answerComPort(const QByteArray &payload);
    void setDeviceBaud(quint32 baud);

    Config m_config;
    QTcpServer *m_server;
    QTcpSocket *m_client = nullptr;
    QString m_devicePath;
    QString m_error;
    int m_device = -1;
    QSocketNotifier *m_deviceRead = nullptr;
    QSocketNotifier *m_deviceWrite = nullptr;
    QByteArray m_toDevice; // what the device did not take yet
    Telnet::Decoder m_decoder;
    QList<Telnet::Command> m_commands;
    quint32 m_baud = 115200;
};
