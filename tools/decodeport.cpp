// tallyvue-decode on a live port, through the link the window runs too.
#include "decoderun.h"

#include "link/capturerecorder.h"
#include "link/linksession.h"
#include "quitsignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <csignal>

namespace DecodeRun {

namespace {
// The port as Connect opens it: 115200 bit/s, 8N1, no flow control.
void setUpPort(QSerialPort &port, const QString &device)
{
    port.setPortName(device);
    port.setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

// What the link and the box say about themselves goes to standard error.
void tellLinkNews(LinkSession &link, const QString &port)
{
    QObject::connect(&link, &LinkSession::versionFrame, &link, [port](const QString &version) {
        say(QStringLiteral("%1: the box runs firmware %2").arg(port, version));
    });
    QObject::connect(&link, &LinkSession::upgradeRequested, &link, [port] {
        say(QStringLiteral("%1: the box asks for a firmware upgrade (the Tallyvue window upgrades it)").arg(port));
    });
    QObject::connect(&link, &LinkSession::reopened, &link, [&link, port](bool ok) {
        const double seconds = link.linkWatchdog()->interval() / 1000.0;
        say(ok ? QStringLiteral("%1: no data for %2 s, reopened").arg(port).arg(seconds)
               : QStringLiteral("%1: no data for %2 s, and it cannot be opened again").arg(port).arg(seconds));
    });
    QObject::connect(&link, &LinkSession::portBack, &link, [port] { say(QStringLiteral("%1 back").arg(port)); });
}

// A remote port connects beside the event loop: waited for here, until it
// stands, fails or Ctrl-C ends the wait. A local one is open or not already.
bool waitForConnection(LinkSession &link)
{
    if (!link.isConnecting())
        return link.isOpen();
    QEventLoop wait;
    QObject::connect(&link, &LinkSession::opened, &wait, &QEventLoop::quit);
    QObject::connect(&link, &LinkSession::openFailed, &wait, &QEventLoop::quit);
    wait.exec();
    return link.isOpen();
}

} // namespace

int runPort(QCoreApplication &app, const Config &config)
{
    QSerialPort port;
    setUpPort(port, config.port);
    LinkSession link(&port);
    link.setModeSource([&config] { return LinkSession::ModeSet{config.mode, config.baudIndex}; });
    link.setWaitForLostPort(config.reconnect);
    CaptureRecorder *recorder = link.recorder();
    if (config.record.isEmpty())
        recorder->setEnabled(false);
    else
        recorder->setSingleFile(config.record);
    LinePrinter printer(config.print, stdout);
    CaptureDecoder decoder(printer, config.mode);
    keepOnlyWhatPrints(decoder, config);
    int status = Done;
    bool away = false; // the port is lost and not back
    qint64 number = 0; // as the records of the capture count: frames and link events
    QObject::connect(&link, &LinkSession::goodFrames, &app, [&](const QList<QByteArray> &frames, qint64 arrivalUs) {
        for (const QByteArray &frame : frames)
            decoder.frame(frame, arrivalUs, ++number);
        // Lines go out as they come.
        if (!printer.flush())
            app.quit();
    });
    QObject::connect(&link, &LinkSession::linkEvent, &app,
                     [&](const LinkEvent &event) { decoder.linkEvent(event, ++number); });
    QuitSignals::install(app);
    if (!link.connectPort() || !waitForConnection(link)) {
        const QString reason =
            link.isConnecting() ? QStringLiteral("interrupted while connecting") : link.errorString();
        say(QStringLiteral("cannot open %1: %2").arg(config.port, reason));
        return InputFailed;
    }
    if (!config.record.isEmpty() && !recorder->isRecording()) {
        say(recorder->lastError());
        link.disconnectPort();
        printer.flush();
        return OutputFailed;
    }
    tellLinkNews(link, config.port);
    QObject::connect(&link, &LinkSession::portLost, &app, [&](const QString &reason) {
        printer.flush();
        if (config.reconnect) {
            say(QStringLiteral("%1 lost (%2), waiting for it to come back").arg(config.port, reason));
            away = true;
            return;
        }
        say(QStringLiteral("%1 lost (%2)").arg(config.port, reason));
        status = qMax(status, int(Incomplete));
        app.quit();
    });
    QObject::connect(&link, &LinkSession::portBack, &app, [&away] { away = false; });
    QObject::connect(recorder, &CaptureRecorder::failed, &app, [&](const QString &reason) {
        say(QStringLiteral("recording stopped: %1; decoding goes on").arg(reason));
        status = qMax(status, int(OutputFailed));
    });
    // A closed standard output ends the run like Ctrl-C, with the capture
    // closed whole, instead of killing the tool.
    std::signal(SIGPIPE, SIG_IGN);
    app.exec();
    if (away)
        status = qMax(status, int(Incomplete));
    const bool recorded = recorder->isRecording();
    if (link.isOpen())
        link.disconnectPort();
    recorder->close();
    if (recorded)
        say(QStringLiteral("%1 frames recorded in %2").arg(recorder->recordedFrames()).arg(config.record));
    decoder.addBadFrames(link.counters().badFrames());
    return finish(printer, decoder, config, status, LinkSession::countersLines(link.counters()));
}

} // namespace DecodeRun
