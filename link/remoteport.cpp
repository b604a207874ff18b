#include "link/remoteport.h"

#include "link/readnotifier.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <utility>

RemotePort::RemotePort(QObject *parent)
    : QIODevice(parent), m_connectTimer(new QTimer(this)), m_settleTimer(new QTimer(this))
{
    m_connectTimer->setObjectName(QStringLiteral("connectTimer"));
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(ConnectTimeoutMs);
    connect(m_connectTimer, &QTimer::timeout, this, &RemotePort::onConnectTimeout);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(RawSettleMs);
    connect(m_settleTimer, &QTimer::timeout, this, [this] {
        if (m_connecting && m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            finishConnect();
    });
}

RemotePort::~RemotePort()
{
    dropSocket();
}

void RemotePort::connectTo(const RemoteAddress &address)
{
    close();
    m_address = address;
    m_decoder = Telnet::Decoder();
    m_client = ComPortClient();
    m_connecting = true;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &RemotePort::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &RemotePort::onSocketReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { onSocketFault(socketReason()); });
    connect(m_socket, &QTcpSocket::disconnected, this,
            [this] { onSocketFault(QStringLiteral("connection closed by the server")); });
    m_connectTimer->start();
    // Unbuffered, as a serial port reads: the socket takes nothing in until
    // it is read, so bytes can wait in the system while the link rests.
    m_socket->connectToHost(address.host, address.port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

qint64 RemotePort::bytesAvailable() const
{
    return m_early.size() + (m_socket ? m_socket->bytesAvailable() : 0) + QIODevice::bytesAvailable();
}

void RemotePort::close()
{
    m_connectTimer->stop();
    m_settleTimer->stop();
    m_connecting = false;
    dropSocket();
    m_early.clear();
    m_held.clear();
    if (isOpen())
        QIODevice::close();
}

void RemotePort::dropSocket()
{
    ++m_generation;
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater(); // it may be in one of its own signals
    m_socket = nullptr;
}

QString RemotePort::reasonFor(QAbstractSocket::SocketError error, const QString &text)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("connection closed by the server");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("host not found");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("no answer");
    default:
        break;
    }
    if (text.isEmpty())
        return QStringLiteral("network error");
    return text.front().toLower() + text.mid(1);
}

QString RemotePort::socketReason() const
{
    return m_socket ? reasonFor(m_socket->error(), m_socket->errorString()) : QStringLiteral("network error");
}

void RemotePort::onConnected()
{
    // Heartbeat answers and upgrade packets go out at once, not after the
    // acknowledgement of the segment before; a link that died silently is
    // found by the system too.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    if (isTelnet())
        send(m_client.start());
    else
        m_settleTimer->start();
    negotiate();
}

void RemotePort::onSocketReadyRead()
{
    if (m_connecting) {
        negotiate();
        return;
    }
    if (!isOpen())
        return;
    // Readable with nothing to read: the end of the connection, which an
    // unbuffered socket finds only by reading. Found now, not when the link
    // next reads (it may rest, and would find no byte to read).
    if (m_socket->bytesAvailable() <= 0) {
        char probe[64];
        m_early.append(probe, take(probe, sizeof probe));
        if (m_early.isEmpty())
            return;
    }
    emit readyRead();
}

// Until the connection counts as standing, the port reads by itself: over
// Telnet the server's answers decide whether the link is ready; over raw TCP
// the connection must stand for a moment first, since a server that cannot
// open its device accepts the connection, says so and closes it (ser2net:
// "Device open failure"), which would otherwise come and go every time the
// lost port is looked for. Data that comes meanwhile is kept for the first read.
void RemotePort::negotiate()
{
    char buffer[4096];
    while (m_connecting && m_socket) {
        const qint64 got = m_socket->read(buffer, sizeof buffer);
        if (got < 0) { // the end, found by reading
            endConnect(withServerText(socketReason()));
            return;
        }
        if (got == 0)
            break;
        if (!isTelnet()) {
            m_early.append(buffer, got);
            continue;
        }
        m_early.append(buffer, m_decoder.decode(buffer, got, m_commands));
        if (!answerCommands())
            return;
    }
    if (!m_connecting)
        return;
    if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
        endConnect(withServerText(socketReason()));
    else if (isTelnet() && m_client.isReady())
        finishConnect();
}

// A server that gives up on a connection often says why in a line of text.
QString RemotePort::withServerText(const QString &reason) const
{
    QByteArray text = m_early.left(160);
    const qsizetype end = text.indexOf('\n');
    text = (end < 0 ? text : text.left(end)).trimmed();
    for (const char c : std::as_const(text)) {
        if (quint8(c) < 0x20 || quint8(c) > 0x7E)
            return reason; // bytes of the box, not words of the server
    }
    return text.isEmpty() ? reason : QStringLiteral("%1; it said \"%2\"").arg(reason, QString::fromLatin1(text));
}

// Answers the commands the server sent; false when the negotiation failed.
bool RemotePort::answerCommands()
{
    if (m_commands.isEmpty())
        return true;
    QByteArray answer;
    for (const Telnet::Command &command : std::as_const(m_commands))
        answer += m_client.take(command);
    m_commands.clear();
    send(answer);
    if (!m_client.isSuspended() && !m_held.isEmpty())
        send(std::exchange(m_held, QByteArray()));
    if (m_client.state() == ComPortClient::State::Failed) {
        if (m_connecting)
            endConnect(m_client.failure());
        else
            scheduleLoss(m_client.failure());
        return false;
    }
    return true;
}

// A write that fails (the server closed meanwhile) leaves the socket silent
// for good, without a signal: it ends the connection here.
bool RemotePort::sendRaw(const char *data, qint64 size)
{
    if (!m_socket || size <= 0)
        return true;
    if (m_socket->write(data, size) >= 0)
        return true;
    if (m_connecting)
        endConnect(withServerText(socketReason()));
    else
        scheduleLoss(socketReason());
    return false;
}

void RemotePort::send(const QByteArray &bytes)
{
    sendRaw(bytes.constData(), bytes.size());
}

void RemotePort::finishConnect()
{
    m_connectTimer->stop();
    m_connecting = false;
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    emit ready();
    // What came with the answers is read as if it had come now.
    if (isOpen() && bytesAvailable() > 0) {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(this, [this, generation] {
            if (generation == m_generation && isOpen())
                emit readyRead();
        }, Qt::QueuedConnection);
    }
}

void RemotePort::endConnect(const QString &reason)
{
    close();
    emit failed(reason);
}

void RemotePort::onConnectTimeout()
{
    if (!m_connecting)
        return;
    const double seconds = m_connectTimer->interval() / 1000.0;
    const bool answered = m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    endConnect(answered && isTelnet() ? QStringLiteral("no answer to the line settings within %1 s").arg(seconds)
                                      : QStringLiteral("no connection within %1 s").arg(seconds));
}

void RemotePort::onSocketFault(const QString &reason)
{
    if (m_connecting)
        endConnect(withServerText(reason));
    else if (isOpen())
        scheduleLoss(reason);
}

// A loss found in the middle of a read is reported after it, once.
void RemotePort::scheduleLoss(const QString &reason)
{
    if (m_lossPending)
        return;
    m_lossPending = true;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation, reason] {
        m_lossPending = false;
        if (generation != m_generation || !isOpen())
            return;
        close();
        emit lost(reason);
    }, Qt::QueuedConnection);
}

QSocketNotifier *RemotePort::readNotifier() const
{
    if (!m_socket || m_connecting || !isOpen())
        return nullptr;
    return readNotifierOf(m_socket, Qt::FindChildrenRecursively);
}

qint64 RemotePort::readData(char *data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    if (!m_early.isEmpty()) {
        const qint64 n = qMin<qint64>(maxSize, m_early.size());
        std::memcpy(data, m_early.constData(), size_t(n));
        m_early.remove(0, n);
        return n;
    }
    return take(data, maxSize);
}

// Reads the socket: the data bytes, the commands among them answered.
qint64 RemotePort::take(char *data, qint64 maxSize)
{
    while (m_socket) {
        const qint64 got = m_socket->read(data, maxSize);
        // An unbuffered socket finds the end of its connection by reading.
        if (got < 0 || m_socket->state() != QAbstractSocket::ConnectedState)
            scheduleLoss(socketReason());
        if (got <= 0)
            return 0;
        if (!isTelnet())
            return got;
        const qsizetype kept = m_decoder.decode(data, got, m_commands);
        if (!answerCommands())
            return 0;
        if (kept > 0 || !m_socket || m_socket->bytesAvailable() <= 0)
            return kept;
    }
    return 0;
}

qint64 RemotePort::writeData(const char *data, qint64 size)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    if (!isTelnet())
        return sendRaw(data, size) ? size : -1;
    const QByteArray bytes = Telnet::escape(data, size);
    if (m_client.isSuspended()) {
        m_held += bytes;
        return size;
    }
    return sendRaw(bytes.constData(), bytes.size()) ? size : -1;
}
