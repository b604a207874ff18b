// The real main window connected to the simulated box (tallyvue-boxsim, a
// process of its own, over a pseudo-terminal): CPU time of this process over
// wall time, lines per second, and the longest time the event loop was kept
// from running; for MDB and one raw mode at the full link rate (--speed max),
// MDB at the bus's real pace (--speed 1), and a box that sends nothing but its
// heartbeat (idle).
//
//   bench_live [seconds] [--no-capture]
//       seconds: per case, default 10; --no-capture: with the recording of
//       captures off (capture=false), to tell its cost from the view's. Run
//       under xvfb-run -a for real painting, QT_QPA_PLATFORM=offscreen without.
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
#include <QTemporaryDir>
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

struct Case
{
    const char *name;
    int mode;
    int baud; // -1: the mode's default
    QStringList boxArguments;
    double cpuGoal; // percent of one core
};

bool measure(const Case &c, int seconds, bool capture)
{
    QProcess box;
    box.start(QStringLiteral(TALLYVUE_BOXSIM), c.boxArguments);
    if (!box.waitForStarted() || !box.waitForReadyRead(5000)) {
        std::fprintf(stderr, "no simulated box (%s)\n", TALLYVUE_BOXSIM);
        return false;
    }
    const QString pty = QString::fromLocal8Bit(box.readLine()).trimmed();

    QTemporaryDir dir;
    AppPaths::setAppDirOverride(dir.path());
    if (!capture) {
        QFile ini(dir.filePath(QStringLiteral("settings.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[General]\ncapture=false\n");
    }
    bool ok = true;
    {
        MainWindow window;
        window.resize(800, 600);
        window.show();
        window.settings->comboBoxMode->setCurrentIndex(c.mode);
        if (c.baud >= 0)
            window.settings->comboBoxBaud->setCurrentIndex(c.baud);
        SimulatedBoxPort::attach(window, pty);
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
        std::printf("%-8s %5.1f s: CPU %5.2f%% of one core, %7.1f lines/s, longest stall %3lld ms\n", c.name,
                    elapsed, cpu, lines, stall);
        std::printf("         goal CPU <= %g%%: %s; goal stall <= 20 ms: %s (longest event: %s)\n", c.cpuGoal,
                    cpu <= c.cpuGoal ? "reached" : "MISSED", stall <= 20 ? "reached" : "MISSED",
                    qPrintable(static_cast<TimedApp *>(QCoreApplication::instance())->longestEvent()));
        ok = lines > 0 || c.cpuGoal < 1; // the idle box sends no bus data
        window.findChild<QAction *>("actionConnect")->trigger();
    }
    AppPaths::setAppDirOverride(QString());
    box.terminate();
    box.waitForFinished(3000);
    return ok;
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
    const Case cases[] = {
        {"MDB", 0, -1, max, 2},
        {"232", 3, 5, max, 2}, // raw serial at 115200
        {"MDB 1x", 0, -1, realPace, 1},
        {"idle", 0, -1, realPace + QStringList{QStringLiteral("--no-traffic")}, 0.2},
    };
    bool ok = true;
    for (const Case &c : cases)
        ok = measure(c, seconds, capture) && ok;
    return ok ? 0 : 1;
}
