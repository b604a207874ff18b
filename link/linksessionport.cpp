// The link's port: Connect and Disconnect, the watchdog's reopening after a
// silence, the reconnection around a firmware upgrade, and a lost port that
// is looked for until it comes back.
#include "link/linksession.h"

#include "link/capturefile.h"
#include "link/capturerecorder.h"
#include "link/comm.h"
#include "link/linklog.h"
#include "link/remoteport.h"

#include <QSerialPort>
#include <QTimer>

bool LinkSession::connectPort()
{
    m_lostPortPoll->stop();
    m_readErrors = 0;
    if (chooseDevice()) {
        if (!m_address.isValid()) {
            m_error = m_address.error;
            return false;
        }
        startRemote(Attempt::Connect);
        return true;
    }
    if (!m_port->open(QIODevice::ReadWrite))
        return false;
    begin();
    return true;
}

// The port stands after Connect.
void LinkSession::begin()
{
    emit opened();
    m_modeSetThisConnection = false;
    sendModeSet();
    m_recorder->start(); // a new capture file for each connection
    noteModeSet(LinkEvent::Kind::Connected);
}

void LinkSession::disconnectPort()
{
    if (isRemote()) {
        m_attempt = Attempt::None;
        m_remote->close();
    } else {
        m_port->clear(QSerialPort::AllDirections);
        m_port->close();
    }
    emit closed();
    m_linkWatchdog->stop();
    LinkEvent e;
    e.kind = LinkEvent::Kind::Disconnected;
    note(e);
    m_recorder->stop();
}

bool LinkSession::isOpen() const
{
    return m_device->isOpen();
}

QString LinkSession::errorString() const
{
    return isRemote() ? m_error : m_port->errorString();
}

bool LinkSession::isWaitingForPort() const
{
    return m_lostPortPoll->isActive();
}

void LinkSession::stopWaiting()
{
    m_lostPortPoll->stop();
    if (m_attempt == Attempt::LostPort) {
        m_attempt = Attempt::None;
        m_remote->close();
    }
}

// Tells the box the bus and speed chosen now. Another bus or speed than the
// connection's last mode-set is a change of mode.
void LinkSession::sendModeSet()
{
    const ModeSet set = m_modeSource ? m_modeSource() : ModeSet();
    m_comm->modeSet(set.mode, set.baud);
    const bool changed = m_modeSetThisConnection && (set.mode != m_lastModeSet.mode || set.baud != m_lastModeSet.baud);
    m_lastModeSet = set;
    m_modeSetThisConnection = true;
    emit modeSetSent(set.mode, set.baud);
    if (changed)
        noteModeSet(LinkEvent::Kind::ModeChange);
}

// A connection's turn that carries the mode the box was last told.
void LinkSession::noteModeSet(LinkEvent::Kind kind)
{
    LinkEvent e;
    e.kind = kind;
    e.mode = m_modeSetThisConnection ? m_lastModeSet.mode : -1;
    e.baud = m_modeSetThisConnection ? m_lastModeSet.baud : -1;
    if (kind == LinkEvent::Kind::Connected)
        e.text = m_port->portName();
    note(e);
}

// The watchdog's reopening, done (ok) or not.
void LinkSession::noteReopened(bool ok)
{
    LinkEvent e;
    e.kind = LinkEvent::Kind::WatchdogReopen;
    e.ok = ok;
    e.count = m_linkWatchdog->interval();
    note(e);
    emit reopened(ok);
}

void LinkSession::beginUpgrade()
{
    m_comm->boot();
    m_reconnectTimer->start();
}

void LinkSession::reconnect()
{
    m_reconnectTimer->start();
}

// No good frame for a while: the port is opened afresh (the capture goes
// on, the box is not told its mode again).
void LinkSession::watchdogStep()
{
    if (isRemote()) {
        // Told by reopened() once the connection stands again, or lost.
        qCDebug(lcLink).noquote() << "port reconnecting:" << m_port->portName();
        startRemote(Attempt::Watchdog);
    } else {
        m_port->close();
        qCDebug(lcLink).noquote() << "port reconnecting:" << m_port->portName();
        const bool ok = m_port->open(QIODevice::ReadWrite);
        if (ok)
            qCDebug(lcLink).noquote() << "port reconnected:" << m_port->portName();
        noteReopened(ok);
    }
    // A frame whose length claimed more than ever came is given up now, so
    // that it cannot hold back the frames behind it.
    afterParse(m_receiver.abandonPartial(), CaptureFile::nowUs());
}

void LinkSession::reconnectStep()
{
    if (isRemote()) {
        if (m_attempt == Attempt::None) {
            qCDebug(lcLink).noquote() << "port reconnecting:" << m_port->portName();
            startRemote(Attempt::Reconnect);
        }
        return;
    }
    m_port->close();
    qCDebug(lcLink).noquote() << "port reconnecting:" << m_port->portName();
    if (!m_port->open(QIODevice::ReadWrite))
        return;
    qCDebug(lcLink).noquote() << "port reconnected:" << m_port->portName();
    m_reconnectTimer->stop();
    if (!isUpgrading())
        sendModeSet();
}

void LinkSession::onPortError(int error)
{
    if (!m_port->isOpen())
        return;
    if (m_reconnectTimer->isActive()) {
        // The box is restarting around an upgrade; the reconnect timer keeps
        // trying until the port is back.
        if (error == QSerialPort::ResourceError)
            m_port->close();
        return;
    }
    if (error == QSerialPort::ResourceError)
        losePort(QStringLiteral("removed"));
    else if (error == QSerialPort::ReadError && ++m_readErrors >= ReadErrorsForLoss)
        losePort(QStringLiteral("not readable"));
}

// The adapter was unplugged (or the far side of a pseudo-terminal hung up):
// the port is closed once and its capture ends; then it is looked for, until
// it comes back or the owner stops the wait.
void LinkSession::losePort(const QString &reason)
{
    qCDebug(lcLink).noquote() << "port lost:" << m_port->portName() << reason;
    m_linkWatchdog->stop();
    m_reconnectTimer->stop();
    m_device->close();
    LinkEvent e;
    e.kind = LinkEvent::Kind::PortLost;
    e.text = reason;
    note(e);
    m_recorder->stop();
    m_readErrors = 0;
    if (m_waitForLostPort)
        m_lostPortPoll->start();
    emit portLost(reason);
}

// One look for the lost port: when it opens again the link is connected as
// after Connect, and the box gets its mode.
void LinkSession::lostPortStep()
{
    if (isRemote()) {
        if (m_attempt == Attempt::None)
            startRemote(Attempt::LostPort); // one look at a time
        return;
    }
    if (!m_port->open(QIODevice::ReadWrite))
        return; // still away: the next tick looks again
    comeBack();
}

// The lost port stands again.
void LinkSession::comeBack()
{
    m_lostPortPoll->stop();
    m_readErrors = 0;
    qCDebug(lcLink).noquote() << "port back:" << m_port->portName();
    emit portBack();
    m_modeSetThisConnection = false;
    if (!isUpgrading())
        sendModeSet();
    m_recorder->start(); // the port that came back is a new connection
    noteModeSet(LinkEvent::Kind::PortBack);
}
