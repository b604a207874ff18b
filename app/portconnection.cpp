// Opening and closing the serial port, the link lamp, the link watchdog, the
// reconnection around a firmware upgrade and after a lost port comes back.
#include "app/mainwindow.h"

#include "app/lamplook.h"
#include "view/logview.h"
#include "firmware/fwupgrade.h"
#include "link/capturerecorder.h"
#include "link/comm.h"
#include "settings/settings.h"
#include "ui_mainwindow.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QSerialPort>
#include <QStatusBar>
#include <QTimer>

namespace {
// Read errors in a row without any byte arriving before the port counts as
// gone: a pseudo-terminal whose far side closed reports nothing else.
constexpr int ReadErrorsForLoss = 3;
}

void MainWindow::updateCommStatus(bool on)
{
    commStatus = on;
    lampLook->setState(on);
}

void MainWindow::portToggle()
{
    QSerialPort *port = settings->serialPort;
    if (port->isOpen()) {
        ui->textBrowserParsed->flush();
        port->clear(QSerialPort::AllDirections);
        port->close();
        setClosedActions();
        statusBar()->showMessage(portShown + " closed");
        linkWatchdog->stop();
        recorder->stop();
        return;
    }
    // The user's own Connect ends the wait for a lost port.
    lostPortPoll->stop();
    if (!readyForLive())
        return;
    takePortName();
    m_readErrors = 0;
    if (port->open(QIODevice::ReadWrite)) {
        setOpenActions();
        statusBar()->showMessage(portShown + " openned");
        sendModeSet();
        recorder->start(); // a new capture file for each connection
    } else {
        qDebug() << "open port failed";
        statusBar()->showMessage("open " + portShown + " failed");
    }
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

// Tells the box the bus and speed chosen in the settings dialog.
void MainWindow::sendModeSet()
{
    comm->modeSet(settings->comboBoxMode->currentIndex(), settings->comboBoxBaud->currentIndex());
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

void MainWindow::watchdogStep()
{
    QSerialPort *port = settings->serialPort;
    updateCommStatus(false);
    port->close();
    qDebug().noquote() << "port reconnecting:" << port->portName();
    if (port->open(QIODevice::ReadWrite)) {
        qDebug().noquote() << "port reconnected:" << port->portName();
        statusBar()->showMessage(
            QStringLiteral("no data for %1 s, reconnected").arg(linkWatchdog->interval() / 1000.0));
    }
    // A frame whose length claimed more than ever came is given up now, so
    // that it cannot hold back the frames behind it.
    handleGoodFrames(receiver.abandonPartial());
    armStallTimer();
}

void MainWindow::reconnectStep()
{
    QSerialPort *port = settings->serialPort;
    port->close();
    qDebug().noquote() << "port reconnecting:" << port->portName();
    if (!port->open(QIODevice::ReadWrite))
        return;
    qDebug().noquote() << "port reconnected:" << port->portName();
    reconnectTimer->stop();
    if (!fwUpgrade->upgradeInProgress)
        sendModeSet();
}

void MainWindow::onPortError(int error)
{
    QSerialPort *port = settings->serialPort;
    if (!port->isOpen())
        return;
    if (reconnectTimer->isActive()) {
        // The box is restarting around an upgrade; the reconnect timer keeps
        // trying until the port is back.
        if (error == QSerialPort::ResourceError)
            port->close();
        return;
    }
    if (error == QSerialPort::ResourceError) {
        portLost("removed");
    } else if (error == QSerialPort::ReadError && ++m_readErrors >= ReadErrorsForLoss) {
        portLost("not readable");
    }
}

// The adapter was unplugged (or the far side of a pseudo-terminal hung up):
// close the port once, put the window back to the closed state and look for
// the port to come back, until it does or the user presses Connect.
void MainWindow::portLost(const QString &reason)
{
    QSerialPort *port = settings->serialPort;
    qDebug().noquote() << "port lost:" << port->portName() << reason;
    ui->textBrowserParsed->flush();
    linkWatchdog->stop();
    reconnectTimer->stop();
    port->close();
    recorder->stop();
    m_readErrors = 0;
    updateCommStatus(false);
    setClosedActions();
    statusBar()->showMessage(portShown + " lost (" + reason + "), waiting for it to come back");
    lostPortPoll->start();
}

// One look for the lost port: when it opens again the window is connected as
// after Connect, and the box gets its mode.
void MainWindow::lostPortStep()
{
    QSerialPort *port = settings->serialPort;
    if (!port->open(QIODevice::ReadWrite))
        return; // still away: the next tick looks again
    lostPortPoll->stop();
    m_readErrors = 0;
    qDebug().noquote() << "port back:" << port->portName();
    setOpenActions();
    statusBar()->showMessage(portShown + " back, reconnected");
    if (!fwUpgrade->upgradeInProgress)
        sendModeSet();
    recorder->start(); // the port that came back is a new connection
}
