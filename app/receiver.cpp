// The receiver: every readyRead of the serial port runs readData, which cuts
// the bytes into frames and acts on each by its type.
#include "app/mainwindow.h"

#include "base/apppaths.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/capturerecorder.h"
#include "link/comm.h"
#include "session/capturereplay.h"
#include "session/decodesession.h"
#include "settings/settings.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDialog>
#include <QSerialPort>
#include <QTimer>

#include <limits>

using namespace AdapterFrame;

// A busy link brings a few bytes every millisecond. Read at every readyRead,
// each chunk would cost a wake-up of the event loop; instead the bytes are
// read once the coalescing interval after the first has passed, and a read
// buffer of one byte meanwhile holds the port's notifications back, so the
// bytes wait in the driver. An upgrade talks to the box's loader at once.
void MainWindow::onReadyRead()
{
    if (readCoalesce->interval() <= 0 || fwUpgrade->upgradeInProgress) {
        readData();
        return;
    }
    if (readCoalesce->isActive())
        return;
    settings->serialPort->setReadBufferSize(1);
    readCoalesce->start();
}

void MainWindow::readCoalesced()
{
    QSerialPort *port = settings->serialPort;
    port->setReadBufferSize(0);
    if (port->isOpen())
        readData();
}

void MainWindow::readData()
{
    QSerialPort *port = settings->serialPort;
    if (!port->isOpen()) {
        qDebug() << "Port not open yet!";
        return;
    }
    const QByteArray chunk = port->readAll();
    if (chunk.isEmpty())
        return;
    m_readErrors = 0;
    if (fwUpgrade->upgradeInProgress) {
        // The receiver steps aside; buffered bytes wait until the upgrade ends.
        fwUpgrade->upgradeHandling(chunk);
        return;
    }
    handleGoodFrames(receiver.feed(chunk));
    armStallTimer();
}

// A frame whose claimed length has not fully arrived is given up at the
// receiver's deadline even when no further byte comes to run the receiver,
// so the good frames behind a corrupted length are not held until the
// watchdog.
void MainWindow::armStallTimer()
{
    const qint64 due = receiver.stallDeadlineIn();
    if (due < 0)
        rxStallTimer->stop();
    else
        rxStallTimer->start(int(qMin<qint64>(due, std::numeric_limits<int>::max())));
}

void MainWindow::stallStep()
{
    // A closed port keeps the receiver as it stands; during an upgrade the
    // receiver steps aside.
    if (!settings->serialPort->isOpen() || fwUpgrade->upgradeInProgress)
        return;
    handleGoodFrames(receiver.giveUpOverdue());
    armStallTimer();
}

void MainWindow::handleGoodFrames(const QList<QByteArray> &frames)
{
    const qint64 arrivalUs = recorder->isRecording() ? CaptureFile::nowUs() : 0;
    for (const QByteArray &frame : frames) {
        recorder->record(frame, arrivalUs); // every good frame, before any mode or filter
        handleFrame(frame);
        // Common steps after every good frame.
        updateCommStatus(!commStatus);
        linkWatchdog->start();
    }
}

void MainWindow::handleFrame(const QByteArray &frame)
{
    switch (quint8(frame[4])) {
    case TypeNone:
        break;
    case TypeBusData:
        session->busData(frame);
        break;
    case TypeVersion:
        handleVersionFrame(frame);
        break;
    case TypeUpgradeRequest:
        upgradeStart(true);
        break;
    default:
        comm->heart();
        break;
    }
}

void MainWindow::handleVersionFrame(const QByteArray &frame)
{
    boxFirmwareVersion = firmwareVersion(frame);
    qDebug().noquote() << boxFirmwareVersion;
    checkForUpdatesFirmware();
}

void MainWindow::upgradeStart(bool showDialog)
{
    replay->stop(); // the upgrade takes the port
    ui->textBrowserParsed->flush();
    if (showDialog)
        dialogFirmware->show();
    if (!fwUpgrade->openFirmware(AppPaths::firmwareDir()))
        return;
    comm->boot();
    fwUpgrade->upgradeInProgress = true;
    fwUpgrade->guardTimer->start();
    reconnectTimer->start();
}
