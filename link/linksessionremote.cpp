// The link's remote port: a serial server across the network, kept as a
// local port is kept. Each connection runs beside the event loop, and what
// it was made for decides what its end means: the one of Connect opens the
// link or fails it; the watchdog's is its reopening, and a connection that
// does not stand again is a lost port; the ones around an upgrade and those
// that look for a lost port are tried again at their timer's next tick.
#include "link/linksession.h"

#include "link/capturerecorder.h"
#include "link/comm.h"
#include "link/linklog.h"
#include "link/remoteport.h"

#include <QSerialPort>
#include <QTimer>

#include <utility>

bool LinkSession::isRemote() const
{
    return m_device == m_remote;
}

bool LinkSession::isConnecting() const
{
    return m_attempt == Attempt::Connect || m_attempt == Attempt::Watchdog || m_attempt == Attempt::Reconnect;
}

// Connect takes the port its name stands for: true for a remote one.
bool LinkSession::chooseDevice()
{
    m_attempt = Attempt::None;
    m_remote->close();
    m_address = RemoteAddress::parse(m_port->portName());
    m_device = m_address.kind == RemoteAddress::Kind::None ? static_cast<QIODevice *>(m_port) : m_remote;
    m_comm->setPort(m_device);
    return isRemote();
}

void LinkSession::startRemote(Attempt attempt)
{
    m_attempt = attempt;
    m_remote->connectTo(m_address);
}

void LinkSession::onRemoteReady()
{
    m_readErrors = 0;
    switch (std::exchange(m_attempt, Attempt::None)) {
    case Attempt::Connect:
        begin();
        break;
    case Attempt::Watchdog:
        qCDebug(lcLink).noquote() << "port reconnected:" << m_port->portName();
        noteReopened(true);
        // A server that takes connections but passes nothing on (frozen, or
        // a raw port whose device is silent) is tried again after the next
        // silence, not trusted for good.
        m_linkWatchdog->start();
        break;
    case Attempt::Reconnect:
        qCDebug(lcLink).noquote() << "port reconnected:" << m_port->portName();
        m_reconnectTimer->stop();
        if (!isUpgrading())
            sendModeSet();
        break;
    case Attempt::LostPort:
        comeBack();
        break;
    case Attempt::None:
        break;
    }
}

void LinkSession::onRemoteFailed(const QString &reason)
{
    qCDebug(lcLink).noquote() << "port not connected:" << m_port->portName() << reason;
    switch (std::exchange(m_attempt, Attempt::None)) {
    case Attempt::Connect:
        m_error = reason;
        emit openFailed(reason);
        break;
    case Attempt::Watchdog:
        // A half-open link: the silence was the network's, and the server
        // cannot be reached again now.
        losePort(QStringLiteral("no answer for %1 s, and %2").arg(m_linkWatchdog->interval() / 1000.0).arg(reason));
        break;
    case Attempt::Reconnect: // the reconnect timer tries again
    case Attempt::LostPort:  // and so does the lost port's
    case Attempt::None:
        break;
    }
}

void LinkSession::onRemoteLost(const QString &reason)
{
    // The box restarting around an upgrade may take the server's connection
    // with it: the reconnect timer keeps trying until it stands again.
    if (m_reconnectTimer->isActive())
        return;
    losePort(reason);
}
