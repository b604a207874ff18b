// The real main window connected to the simulated box (tallyvue-boxsim, a
// process of its own, over a pseudo-terminal): CPU time of this process over
// wall time, lines per second, and the longest time the event loop was kept
// from running; for MDB and one raw mode at the full link rate (--speed max),
// MDB at the bus's real pace (--speed 1), and a box that sends nothing but its
// heartbeat (idle). Then MDB at the full link rate again through a serial
// server across loopback, over RFC 2217: Debian's ser2net in front of the
// box's pty (where ser2net is installed) and the box's own server
// (tallyvue-boxsim --listen --rfc2217), each against the same goal as the
// local port and as a ratio to it.
//
//   bench_live [seconds] [--no-capture] [--case NAME]...
//       seconds: per case, default 10; --no-capture: with the recording of
//       captures off (capture=false), to tell its cost from the view's;
//       --case: only the cases named (e.g. --case "MDB 1x" --case idle), to
//       look at one under strace or perf. Run under xvfb-run -a for real
//       painting, QT_QPA_PLATFORM=offscreen without.
#include "base/apppaths.h"
#include "view/logview.h"
#include "app/mainwindow.h"
#include "app/simulatedbox.h"
#include "settings/settings.h"
#include "timedapp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
constexpr int WarmUpMs = 1500;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// How the window reaches the box.
enum class Path { Local, Ser2Net, BoxServer };

struct Case
{
    const char *name;
    int mode;
    int baud; // -1: the mode's default
    QStringList boxArguments;
    double cpuGoal; // percent of one core
    Path path = Path::Local;
};

struct Result
{
    bool ok = false;
    double cpu = 0; // percent of one core
    double lines = 0; // per second
};

QString ser2netProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/sbin"}) : found;
}

// ser2net in front of the box's pty, over RFC 2217 on a free loopback
// port; returns the address to open, empty when it does not listen.
QString startSer2Net(QProcess &server, const QTemporaryDir &dir, const QString &pty)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            port = probe.serverPort();
    }
    QFile config(dir.filePath(QStringLiteral("ser2net.yaml")));
    if (!config.open(QIODevice::WriteOnly))
        return QString();
    config.write(QStringLiteral("%YAML 1.1\n---\nconnection: &box\n    accepter: telnet(rfc2217),tcp,127.0.0.1,%1\n"
                                "    connector: serialdev,%2,115200n81,local\n    options:\n      kickolduser: true\n")
                     .arg(port).arg(pty).toUtf8());
    config.close();
    server.start(ser2netProgram(), {"-n", "-u", "-c", config.fileName(), "-P", dir.filePath(QStringLiteral("pid"))});
    if (!server.waitForStarted())
        return QString();
    // Listening once a connection is taken (the box's bytes it may read
    // meanwhile are none of the benchmark's).
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 5000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
        QThread::msleep(20);
    }
    return QString();
}

// The window's port box, typed as a user types an address, and OK.
void typePort(MainWindow &window, const QString &address)
{
    window.settings->comboBoxPort->setEditText(address);
    QMetaObject::invokeMethod(&window, "settingAccepted");
}

Result measure(const Case &c, int seconds, bool capture)
{
    QProcess box;
    QStringList arguments = c.boxArguments;
    if (c.path == Path::BoxServer)
        arguments << QStringLiteral("--listen") << QStringLiteral("0") << QStringLiteral("--rfc2217");
    box.start(QStringLiteral(TALLYVUE_BOXSIM), arguments);
    if (!box.waitForStarted() || !box.waitForReadyRead(5000)) {
        std::fprintf(stderr, "no simulated box (%s)\n", TALLYVUE_BOXSIM);
        return {};
    }
    const QString pty = QString::fromLocal8Bit(box.readLine()).trimmed();
    QString address;
    if (c.path == Path::BoxServer) {
        if (!box.canReadLine())
            box.waitForReadyRead(5000);
        address = QString::fromLocal8Bit(box.readLine()).trimmed();
    }
    QTemporaryDir serverDir;
    QProcess server;
    if (c.path == Path::Ser2Net)
        address = startSer2Net(server, serverDir, pty);
    if (c.path != Path::Local && address.isEmpty()) {
        std::fprintf(stderr, "no serial server for %s\n", c.name);
        return {};
    }

    QTemporaryDir dir;
    AppPaths::setAppDirOverride(dir.path());
    if (!capture) {
        QFile ini(dir.filePath(QStringLiteral("settings.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[General]\ncapture=false\n");
    }
    Result result;
    {
        MainWindow window;
        window.resize(800, 600);
        window.show();
        window.settings->comboBoxMode->setCurrentIndex(c.mode);
        if (c.baud >= 0)
            window.settings->comboBoxBaud->setCurrentIndex(c.baud);
        if (address.isEmpty())
            SimulatedBoxPort::attach(window, pty);
        else
            typePort(window, address);
        window.findChild<QAction *>("actionConnect")->trigger();
        runFor(WarmUpMs);
        LogView *view = window.logView();
        const qint64 linesBefore = view->appendedTotal();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const qint64 stall = runFor(seconds * 1000);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        const double cpu = (cpuSeconds() - cpuBefore) / elapsed * 100;
        const double lines = (view->appendedTotal() - linesBefore) / elapsed;
        std::printf("%-12s %5.1f s: CPU %5.2f%% of one core, %7.1f lines/s, longest stall %3lld ms\n", c.name,
                    elapsed, cpu, lines, stall);
        std::printf("             goal CPU <= %g%%: %s; goal stall <= 20 ms: %s (longest event: %s)\n", c.cpuGoal,
                    cpu <= c.cpuGoal ? "reached" : "MISSED", stall <= 20 ? "reached" : "MISSED",
                    qPrintable(static_cast<TimedApp *>(QCoreApplication::instance())->longestEvent()));
        result = {lines > 0 || c.cpuGoal < 1, cpu, lines}; // the idle box sends no bus data
        window.findChild<QAction *>("actionConnect")->trigger();
    }
    AppPaths::setAppDirOverride(QString());
    server.terminate();
    server.waitForFinished(3000);
    box.terminate();
    box.waitForFinished(3000);
    return result;
}
}

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool capture = !args.contains(QStringLiteral("--no-capture"));
    const int seconds = args.isEmpty() || args[0].startsWith(QLatin1Char('-')) ? 10 : qMax(1, args[0].toInt());
    std::printf("bench_live on %s, %d s per case after %d ms of warm-up, recording %s\n",
                qPrintable(QGuiApplication::platformName()), seconds, WarmUpMs, capture ? "on" : "off");
    const QStringList max{QStringLiteral("--speed"), QStringLiteral("max")};
    const QStringList realPace{QStringLiteral("--speed"), QStringLiteral("1")};
    // The remote cases right behind the local one they are compared with.
    QList<Case> cases = {
        {"MDB", 0, -1, max, 2},
        {"MDB boxsim", 0, -1, max, 2, Path::BoxServer}, // RFC 2217 through tallyvue-boxsim --listen
        {"MDB ser2net", 0, -1, max, 2, Path::Ser2Net},  // RFC 2217 through ser2net
        {"232", 3, 5, max, 2}, // raw serial at 115200
        {"MDB 1x", 0, -1, realPace, 1},
        {"idle", 0, -1, realPace + QStringList{QStringLiteral("--no-traffic")}, 0.2},
    };
    if (ser2netProgram().isEmpty()) {
        std::printf("ser2net is not installed: MDB through ser2net is left out\n");
        cases.removeAt(2);
    }
    QStringList only;
    for (qsizetype i = args.indexOf(QStringLiteral("--case")); i >= 0 && i + 1 < args.size();
         i = args.indexOf(QStringLiteral("--case"), i + 2))
        only << args[i + 1];
    if (!only.isEmpty())
        cases.removeIf([&only](const Case &c) { return !only.contains(QLatin1String(c.name)); });
    bool ok = true;
    double localCpu = 0;
    double localLines = 0;
    QStringList ratios;
    for (const Case &c : std::as_const(cases)) {
        const Result r = measure(c, seconds, capture);
        ok = r.ok && ok;
        if (c.path == Path::Local && c.mode == 0 && c.boxArguments == max) {
            localCpu = r.cpu;
            localLines = r.lines;
        } else if (c.path != Path::Local && localCpu > 0 && localLines > 0) {
            ratios << QStringLiteral("%1 / MDB: CPU x%2, lines x%3")
                          .arg(QLatin1String(c.name))
                          .arg(r.cpu / localCpu, 0, 'f', 2)
                          .arg(r.lines / localLines, 0, 'f', 2);
        }
    }
    for (const QString &ratio : std::as_const(ratios))
        std::printf("%s\n", qPrintable(ratio));
    return ok ? 0 : 1;
}
