// The window's side of the link to the box: Connect and Disconnect, the
// lamp, the status bar and the actions as the link reports on the port, the
// frames into the decoding session, and the start of a firmware upgrade.
#include "app/mainwindow.h"

#include "base/apppaths.h"
#include "app/lamplook.h"
#include "view/logview.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/linksession.h"
#include "session/capturereplay.h"
#include "session/decodesession.h"
#include "settings/settings.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QSerialPort>
#include <QStatusBar>
#include <QTimer>

void MainWindow::setUpLink()
{
    link->setModeSource([this] {
        return LinkSession::ModeSet{settings->comboBoxMode->currentIndex(), settings->comboBoxBaud->currentIndex()};
    });
    link->setUpgradeRoute([this] { return fwUpgrade->upgradeInProgress; },
                          [this](const QByteArray &bytes) { fwUpgrade->upgradeHandling(bytes); });
    connect(fwUpgrade, &FWUpgrade::upgradeEnd, link, &LinkSession::reconnect);
    connect(link, &LinkSession::opened, this, [this] {
        setOpenActions();
        statusBar()->showMessage(portShown + " openned");
    });
    connect(link, &LinkSession::openFailed, this, [this](const QString &reason) {
        statusBar()->showMessage("open " + portShown + " failed (" + reason + ")");
    });
    connect(link, &LinkSession::closed, this, [this] {
        setClosedActions();
        statusBar()->showMessage(portShown + " closed");
    });
    connect(link, &LinkSession::goodFrames, this, &MainWindow::showGoodFrames);
    connect(link, &LinkSession::versionFrame, this, &MainWindow::takeBoxVersion);
    connect(link, &LinkSession::upgradeRequested, this, [this] { upgradeStart(true); });
    connect(link, &LinkSession::reopened, this, &MainWindow::showReopened);
    connect(link, &LinkSession::portLost, this, &MainWindow::showPortLost);
    connect(link, &LinkSession::portBack, this, [this] {
        setOpenActions();
        statusBar()->showMessage(portShown + " back, reconnected");
    });
}

void MainWindow::updateCommStatus(bool on)
{
    commStatus = on;
    lampLook->setState(on);
}

void MainWindow::portToggle()
{
    if (link->isOpen() || link->isConnecting()) {
        ui->textBrowserParsed->flush();
        link->disconnectPort();
        return;
    }
    // The user's own Connect ends the wait for a lost port.
    link->stopWaiting();
    if (!readyForLive())
        return;
    takePortName();
    const bool started = link->connectPort();
    fwUpgrade->setPort(link->device()); // the serial port, or a remote one
    if (!started) {
        qDebug() << "open port failed";
        statusBar()->showMessage("open " + portShown + " failed"
                                 + (link->isRemote() ? " (" + link->errorString() + ")" : QString()));
    } else if (link->isConnecting()) {
        statusBar()->showMessage("connecting to " + portShown);
    }
}

void MainWindow::readData()
{
    link->readData();
}

// Names the port after the port box. A typed device is named as it was
// typed: the serial port itself would show /dev/pts/3 as pts/3.
void MainWindow::takePortName()
{
    QSerialPort *port = settings->serialPort;
    const QString name = settings->portName();
    port->setPortName(name);
    portShown = settings->portIsTyped() ? name : port->portName();
}

void MainWindow::setOpenActions()
{
    ui->actionConnect->setIcon(QIcon(":/icon/connect.png"));
    ui->actionConnect->setText("Connect");
    ui->actionConfig->setEnabled(false);
}

void MainWindow::setClosedActions()
{
    ui->actionConnect->setIcon(QIcon(":/icon/disconnect.png"));
    ui->actionConnect->setText("Disconnect");
    ui->actionConfig->setEnabled(true);
}

// The lamp inverts with every good frame; the bus data goes to the monitors.
void MainWindow::showGoodFrames(const QList<QByteArray> &frames, qint64 arrivalUs)
{
    for (const QByteArray &frame : frames) {
        if (quint8(frame[4]) == AdapterFrame::TypeBusData)
            session->busData(frame, arrivalUs);
        updateCommStatus(!commStatus);
    }
}

void MainWindow::takeBoxVersion(const QString &version)
{
    boxFirmwareVersion = version;
    qDebug().noquote() << boxFirmwareVersion;
    checkForUpdatesFirmware();
}

void MainWindow::showReopened(bool ok)
{
    updateCommStatus(false);
    if (ok) {
        statusBar()->showMessage(
            QStringLiteral("no data for %1 s, reconnected").arg(link->linkWatchdog()->interval() / 1000.0));
    }
}

// The window goes back to the closed state while the link looks for the
// port, until it comes back or the user presses Connect.
void MainWindow::showPortLost(const QString &reason)
{
    ui->textBrowserParsed->flush();
    updateCommStatus(false);
    setClosedActions();
    statusBar()->showMessage(portShown + " lost (" + reason + "), waiting for it to come back");
}

void MainWindow::upgradeStart(bool showDialog)
{
    replay->stop(); // the upgrade takes the port
    ui->textBrowserParsed->flush();
    if (showDialog)
        dialogFirmware->show();
    if (!fwUpgrade->openFirmware(AppPaths::firmwareDir()))
        return;
    fwUpgrade->upgradeInProgress = true;
    fwUpgrade->guardTimer->start();
    link->beginUpgrade(); // the boot command, and the reconnections while the box restarts
}
