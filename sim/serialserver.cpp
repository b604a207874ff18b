/*
 * Relays bytes between one TCP client and one serial device, whose open time is tied to that
 * client's connection. Device bytes go straight to the socket, while client bytes pass through a
 * bounded queue that a write notifier empties as the line allows. With RFC 2217 on, Telnet
 * commands are first taken out of the client's bytes and answered once the data is queued. The
 * device path has to be set before a client connects.
 */
#include "sim/serialserver.h"

#include "link/comportclient.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Telnet;

namespace {
constexpr qint64 MaxToDevice = 64 * 1024; // what a client may send ahead of a full line

// An answer carries the request's code shifted by ServerOffset, so the client's own command
// builder serves both directions.
QByteArray comPortAnswer(quint8 code, const QByteArray &value)
{
    return ComPortClient::command(quint8(code + ComPortClient::ServerOffset), value);
}

speed_t speedOf(quint32 baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0; // none the server sets
    }
}
} // namespace

SerialServer::SerialServer(const Config &config, QObject *parent)
    : QObject(parent), m_config(config), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &SerialServer::onNewConnection);
    // With a kept rate, m_baud holds it from the start and no request changes it, so every rate
    // answer reports it.
    if (config.keepBaud > 0)
        m_baud = config.keepBaud;
}

SerialServer::~SerialServer()
{
    dropClient();
}

bool SerialServer::listen()
{
    if (m_server->listen(m_config.address, m_config.port))
        return true;
    m_error = m_server->errorString();
    return false;
}

quint16 SerialServer::port() const
{
    return m_server->serverPort();
}

QString SerialServer::url() const
{
    QString host = m_config.address.toString();
    if (m_config.address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(m_config.rfc2217 ? "rfc2217" : "tcp", host).arg(port());
}

void SerialServer::onNewConnection()
{
    while (QTcpSocket *next = m_server->nextPendingConnection()) {
        dropClient(); // the newest client takes the device
        m_client = next;
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(m_client, &QTcpSocket::readyRead, this, &SerialServer::readClient);
        connect(m_client, &QTcpSocket::disconnected, this, &SerialServer::dropClient);
        if (!openDevice()) {
            dropClient();
            continue;
        }
        // A fresh decoder keeps a command the previous client left half sent from running into
        // this client's bytes.
        m_decoder = Decoder();
        if (m_config.rfc2217) {
            m_client->write(negotiation(WILL, Binary) + negotiation(DO, Binary) + negotiation(WILL, SuppressGoAhead)
                            + negotiation(DO, SuppressGoAhead) + negotiation(DO, ComPort));
        }
        emit clientConnected();
    }
}

void SerialServer::dropClient()
{
    closeDevice();
    if (!m_client)
        return;
    // The member is cleared and the signals are cut before close(), which can emit disconnected
    // and would otherwise enter this method again. Deletion is deferred because the call may come
    // from one of the socket's own signals.
    QTcpSocket *client = std::exchange(m_client, nullptr);
    client->disconnect(this);
    client->close();
    client->deleteLater();
    emit clientLeft();
}

bool SerialServer::openDevice()
{
    closeDevice();
    // O_NOCTTY keeps the device from becoming the process's controlling terminal; O_NONBLOCK lets
    // the read and write loops end with EAGAIN instead of stalling the event loop.
    m_device = ::open(m_devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_device < 0)
        return false;
    termios raw {};
    if (::tcgetattr(m_device, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(m_device, TCSANOW, &raw);
    }
    m_deviceRead = new QSocketNotifier(m_device, QSocketNotifier::Read, this);
    connect(m_deviceRead, &QSocketNotifier::activated, this, &SerialServer::readDevice);
    m_deviceWrite = new QSocketNotifier(m_device, QSocketNotifier::Write, this);
    // A line with room is nearly always writable, so this notifier would fire without pause;
    // flushDevice() turns it on only while bytes are waiting.
    m_deviceWrite->setEnabled(false);
    connect(m_deviceWrite, &QSocketNotifier::activated, this, &SerialServer::flushDevice);
    return true;
}

void SerialServer::closeDevice()
{
    delete m_deviceRead;
    delete m_deviceWrite;
    m_deviceRead = m_deviceWrite = nullptr;
    if (m_device >= 0)
        ::close(m_device);
    m_device = -1;
    // Unsent bytes belong to the client that is leaving and must not reach the device under the
    // next one.
    m_toDevice.clear();
}

void SerialServer::readDevice()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_device, buffer, sizeof buffer);
        if (n > 0) {
            if (m_client)
                m_client->write(m_config.rfc2217 ? escape(buffer, n) : QByteArray(buffer, int(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // The far side hung up (EIO, or the end of the line): so does the server.
        dropClient();
        return;
    }
}

void SerialServer::readClient()
{
    QByteArray bytes = m_client->readAll();
    if (!m_config.rfc2217) {
        writeDevice(bytes);
        return;
    }
    // Decoding works in place: the data bytes that remain are counted by the return value, and the
    // commands found are collected in m_commands.
    bytes.truncate(m_decoder.decode(bytes.data(), bytes.size(), m_commands));
    writeDevice(bytes);
    QByteArray answers;
    for (const Command &command : std::as_const(m_commands))
        answers += answer(command);
    m_commands.clear();
    if (m_client && !answers.isEmpty())
        m_client->write(answers);
}

void SerialServer::writeDevice(const QByteArray &bytes)
{
    if (m_device < 0 || bytes.isEmpty())
        return;
    m_toDevice += bytes;
    // The oldest bytes give way: 65,000 waiting plus 1,000 new make 66,000, which is 464 over the
    // limit of 65,536, so the first 464 are dropped.
    if (m_toDevice.size() > MaxToDevice)
        m_toDevice.remove(0, m_toDevice.size() - MaxToDevice);
    flushDevice();
}

void SerialServer::flushDevice()
{
    while (m_device >= 0 && !m_toDevice.isEmpty()) {
        const ssize_t n = ::write(m_device, m_toDevice.constData(), size_t(m_toDevice.size()));
        if (n > 0) {
            // A write may take only part of the queue; the loop goes on with the rest until the
            // line refuses more.
            m_toDevice.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // the line is full: the write notifier calls again
        }
    }
    if (m_deviceWrite)
        m_deviceWrite->setEnabled(!m_toDevice.isEmpty());
}

// The server agrees to binary, go-ahead and the COM port option, which it
// offered itself, and refuses everything else.
QByteArray SerialServer::answer(const Command &command)
{
    // ComPort is left out because it is accepted one way only: a client's WILL answers the
    // server's DO, but a client's DO gets WONT. Accepted options get no reply, since the server
    // already stated its side and confirming again could go back and forth.
    const bool known = command.option == Binary || command.option == SuppressGoAhead;
    switch (command.verb) {
    case DO:
        return known ? QByteArray() : negotiation(WONT, command.option);
    case WILL:
        return known || command.option == ComPort ? QByteArray() : negotiation(DONT, command.option);
    case SB:
        return command.option == ComPort ? answerComPort(command.payload) : QByteArray();
    default:
        return QByteArray();
    }
}

// Each setting is answered with the value set: a request for the value
// (0) with the value as it stands.
QByteArray SerialServer::answerComPort(const QByteArray &payload)
{
    if (payload.isEmpty())
        return QByteArray();
    const quint8 code = quint8(payload[0]);
    const QByteArray value = payload.mid(1);
    switch (code) {
    case ComPortClient::Signature:
        return comPortAnswer(code, "tallyvue-boxsim");
    case ComPortClient::SetBaudRate: {
        if (value.size() != 4)
            return QByteArray();
        // The rate comes with its highest byte first: 00 01 C2 00 is 115200. The casts to quint8
        // keep bytes from 0x80 up from being sign-extended where char is signed.
        const quint32 asked = (quint32(quint8(value[0])) << 24) | (quint32(quint8(value[1])) << 16)
            | (quint32(quint8(value[2])) << 8) | quint8(value[3]);
        if (asked != 0 && m_config.keepBaud == 0)
            setDeviceBaud(asked);
        // The answer is built from m_baud, not from the request, so a refused rate shows: asking
        // for 4800 on a line at 115200 returns 115200.
        QByteArray set(4, '\0');
        for (int i = 0; i < 4; ++i)
            set[i] = char((m_baud >> (24 - 8 * i)) & 0xFF);
        return comPortAnswer(code, set);
    }
    case ComPortClient::SetDataSize:
        return comPortAnswer(code, QByteArray(1, char(ComPortClient::DataSize)));
    case ComPortClient::SetParity:
        return comPortAnswer(code, QByteArray(1, char(ComPortClient::ParityNone)));
    case ComPortClient::SetStopSize:
        return comPortAnswer(code, QByteArray(1, char(ComPortClient::StopBitsOne)));
    case ComPortClient::SetControl:
        return comPortAnswer(code, QByteArray(1, char(ComPortClient::NoFlowControl)));
    // These only echo the first value byte; nothing is stored and the device is not touched.
    case ComPortClient::SetLineStateMask:
    case ComPortClient::SetModemStateMask:
    case ComPortClient::PurgeData:
        return comPortAnswer(code, value.left(1));
    default:
        return QByteArray();
    }
}

void SerialServer::setDeviceBaud(quint32 baud)
{
    const speed_t speed = speedOf(baud);
    termios line {};
    // B0 has to be caught here, since setting it on a terminal means hanging up the line. Reading
    // the present settings first lets the rate change alone, with raw mode kept.
    if (speed == B0 || m_device < 0 || ::tcgetattr(m_device, &line) != 0)
        return; // the rate stays, and the answer says so
    ::cfsetspeed(&line, speed);
    // The recorded rate follows only a successful change, which keeps the answer to the client
    // true to the line.
    if (::tcsetattr(m_device, TCSANOW, &line) == 0)
        m_baud = baud;
}
