// The window's side of the link to the box: Connect and Disconnect, the
// lamp, the status bar and the actions as the link reports on the port, the
// frames and the link's events into the decoding session.
#include "app/portconnection.h"

#include "app/applog.h"
#include "app/lamplook.h"
#include "app/linkhealthlabel.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/linksession.h"
#include "session/decodesession.h"
#include "settings/settings.h"
#include "view/logview.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSerialPort>
#include <QStatusBar>
#include <QTimer>

PortConnection::PortConnection(const Parts &parts, QObject *parent)
    : QObject(parent),
      m_parts(parts),
      m_link(new LinkSession(parts.settings->serialPort, this)),
      m_lampLook(nullptr),
      m_health(nullptr)
{
    auto *lamp = new QLabel(parts.statusBar);
    lamp->setObjectName("commStatusLamp");
    lamp->setFixedSize(12, 12);
    m_lampLook = new LampLook(lamp, this);
    if (parts.view)
        connect(parts.view, &LogView::flushed, m_lampLook, &LampLook::paintWith);
    setCommStatus(false);
    m_health = new LinkHealthLabel(m_link, parts.statusBar);
    wireLink();
}

void PortConnection::addToStatusBar()
{
    m_parts.statusBar->addPermanentWidget(m_health);
    m_parts.statusBar->addPermanentWidget(m_lampLook->holder());
}

void PortConnection::wireLink()
{
    Settings *settings = m_parts.settings;
    FWUpgrade *upgrader = m_parts.upgrader;
    m_link->setModeSource([settings] {
        return LinkSession::ModeSet{settings->comboBoxMode->currentIndex(), settings->comboBoxBaud->currentIndex()};
    });
    m_link->setUpgradeRoute([upgrader] { return upgrader->upgradeInProgress; },
                            [upgrader](const QByteArray &bytes) { upgrader->upgradeHandling(bytes); });
    connect(upgrader, &FWUpgrade::upgradeEnd, m_link, &LinkSession::reconnect);
    connect(upgrader, &FWUpgrade::upgradeFinished, m_link, [this](bool ok, const QString &text) {
        LinkEvent e;
        e.kind = LinkEvent::Kind::UpgradeEnd;
        e.ok = ok;
        e.text = text;
        m_link->note(e);
    });
    connect(m_link, &LinkSession::linkEvent, this, &PortConnection::showLinkEvent);
    connect(m_link, &LinkSession::opened, this, [this] {
        setOpenActions();
        m_parts.statusBar->showMessage(m_portShown + " openned");
    });
    connect(m_link, &LinkSession::openFailed, this, [this](const QString &reason) {
        m_parts.statusBar->showMessage("open " + m_portShown + " failed (" + reason + ")");
    });
    connect(m_link, &LinkSession::closed, this, [this] {
        setClosedActions();
        m_parts.statusBar->showMessage(m_portShown + " closed");
    });
    connect(m_link, &LinkSession::goodFrames, this, &PortConnection::showGoodFrames);
    connect(m_link, &LinkSession::versionFrame, this, &PortConnection::boxVersion);
    connect(m_link, &LinkSession::upgradeRequested, this, &PortConnection::upgradeRequested);
    connect(m_link, &LinkSession::reopened, this, &PortConnection::showReopened);
    connect(m_link, &LinkSession::portLost, this, &PortConnection::showPortLost);
    connect(m_link, &LinkSession::portBack, this, [this] {
        setOpenActions();
        m_parts.statusBar->showMessage(m_portShown + " back, reconnected");
    });
}

void PortConnection::setCommStatus(bool on)
{
    m_commStatus = on;
    m_lampLook->setState(on);
}

QLabel *PortConnection::lamp() const
{
    return m_lampLook->lamp();
}

bool PortConnection::isOpen() const
{
    return m_link->isOpen() || m_link->isConnecting();
}

void PortConnection::toggle()
{
    if (isOpen()) {
        m_parts.view->flush();
        m_link->disconnectPort();
        return;
    }
    // The user's own Connect ends the wait for a lost port.
    m_link->stopWaiting();
    if (m_readyForLive && !m_readyForLive())
        return;
    takePortName();
    const bool started = m_link->connectPort();
    m_parts.upgrader->setPort(m_link->device()); // the serial port, or a remote one
    if (!started) {
        qCDebug(lcApp) << "open port failed";
        m_parts.statusBar->showMessage("open " + m_portShown + " failed"
                                       + (m_link->isRemote() ? " (" + m_link->errorString() + ")" : QString()));
    } else if (m_link->isConnecting()) {
        m_parts.statusBar->showMessage("connecting to " + m_portShown);
    }
}

void PortConnection::readData()
{
    m_link->readData();
}

// Names the port after the port box. A typed device is named as it was
// typed: the serial port itself would show /dev/pts/3 as pts/3.
void PortConnection::takePortName()
{
    Settings *settings = m_parts.settings;
    QSerialPort *port = settings->serialPort;
    const QString name = settings->portName();
    port->setPortName(name);
    m_portShown = settings->portIsTyped() ? name : port->portName();
}

void PortConnection::setOpenActions()
{
    m_parts.connectAction->setIcon(QIcon(":/icon/connect.png"));
    m_parts.connectAction->setText("Connect");
    m_parts.configAction->setEnabled(false);
}

void PortConnection::setClosedActions()
{
    m_parts.connectAction->setIcon(QIcon(":/icon/disconnect.png"));
    m_parts.connectAction->setText("Disconnect");
    m_parts.configAction->setEnabled(true);
}

// The link's events go into the session as its frames do: the event log,
// and marker lines in the log. A connection's turn shows at once, after
// the lines before it.
void PortConnection::showLinkEvent(const LinkEvent &event)
{
    if (m_parts.session->linkEvent(event))
        m_parts.view->flush();
}

// The lamp inverts with every good frame; the bus data goes to the monitors.
void PortConnection::showGoodFrames(const QList<QByteArray> &frames, qint64 arrivalUs)
{
    for (const QByteArray &frame : frames) {
        if (quint8(frame[4]) == AdapterFrame::TypeBusData)
            m_parts.session->busData(frame, arrivalUs);
        setCommStatus(!m_commStatus);
    }
}

void PortConnection::showReopened(bool ok)
{
    setCommStatus(false);
    if (ok) {
        m_parts.statusBar->showMessage(
            QStringLiteral("no data for %1 s, reconnected").arg(m_link->linkWatchdog()->interval() / 1000.0));
    }
}

// The window goes back to the closed state while the link looks for the
// port, until it comes back or the user presses Connect.
void PortConnection::showPortLost(const QString &reason)
{
    m_parts.view->flush();
    setCommStatus(false);
    setClosedActions();
    m_parts.statusBar->showMessage(m_portShown + " lost (" + reason + "), waiting for it to come back");
}
