// Opening and closing the serial port, the link lamp, the link watchdog and
// the reconnection around a firmware upgrade.
#include "app/mainwindow.h"

#include "app/lamplook.h"
#include "app/logview.h"
#include "firmware/fwupgrade.h"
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
        statusBar()->showMessage(port->portName() + " closed");
        linkWatchdog->stop();
        return;
    }
    port->setPortName(settings->comboBoxPort->currentData().toString());
    m_readErrors = 0;
    if (port->open(QIODevice::ReadWrite)) {
        ui->actionConnect->setIcon(QIcon(":/icon/connect.png"));
        ui->actionConnect->setText("Connect");
        statusBar()->showMessage(port->portName() + " openned");
        ui->actionConfig->setEnabled(false);
        sendModeSet();
    } else {
        qDebug() << "open port failed";
        statusBar()->showMessage("open " + port->portName() + " failed");
    }
}

// Tells the box the bus and speed chosen in the settings dialog.
void MainWindow::sendModeSet()
{
    comm->modeSet(settings->comboBoxMode->currentIndex(), settings->comboBoxBaud->currentIndex());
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
    if (port->open(QIODevice::ReadWrite))
        qDebug().noquote() << "port reconnected:" << port->portName();
    // A frame whose length claimed more than ever came is given up now, so
    // that it cannot hold back the frames behind it.
    handleGoodFrames(receiver.abandonPartial());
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
// close the port once and put the window back to the closed state, so the
// user can connect again when the port is back.
void MainWindow::portLost(const QString &reason)
{
    QSerialPort *port = settings->serialPort;
    qDebug().noquote() << "port lost:" << port->portName() << reason;
    ui->textBrowserParsed->flush();
    linkWatchdog->stop();
    reconnectTimer->stop();
    port->close();
    m_readErrors = 0;
    updateCommStatus(false);
    setClosedActions();
    statusBar()->showMessage(port->portName() + " lost (" + reason + ")");
}
