// The real main window connected to the simulated box at the full link rate
// (tallyvue-boxsim --speed max, a process of its own, over a pseudo-terminal):
// CPU time of this process over wall time, lines per second, and the longest
// time the event loop was kept from running, for MDB and one raw mode.
//
//   bench_live [seconds] [--no-capture]
//       seconds: per mode, default 10; --no-capture: with the recording of
//       captures off (capture=false), to tell its cost from the view's. Run
//       under xvfb-run -a for real painting, QT_QPA_PLATFORM=offscreen without.
#include "base/apppaths.h"
#include "view/logview.h"
#include "app/mainwindow.h"
#include "app/simulatedbox.h"
#include "settings/settings.h"
#include "ui_mainwindow.h"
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

bool measure(const char *name, int mode, int baud, int seconds, bool capture)
{
    QProcess box;
    box.start(QStringLiteral(TALLYVUE_BOXSIM), {QStringLiteral("--speed"), QStringLiteral("max")});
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
        window.settings->comboBoxMode->setCurrentIndex(mode);
        if (baud >= 0)
            window.settings->comboBoxBaud->setCurrentIndex(baud);
        SimulatedBoxPort::attach(window, pty);
        window.ui->actionConnect->trigger();
        runFor(WarmUpMs);
        LogView *view = window.ui->textBrowserParsed;
        const qint64 linesBefore = view->appendedTotal();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const qint64 stall = runFor(seconds * 1000);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        const double cpu = (cpuSeconds() - cpuBefore) / elapsed * 100;
        const double lines = (view->appendedTotal() - linesBefore) / elapsed;
        std::printf("%-4s %5.1f s: CPU %5.2f%% of one core, %7.1f lines/s, longest stall %3lld ms\n", name,
                    elapsed, cpu, lines, stall);
        std::printf("     goal CPU <= 5%%: %s; goal stall <= 20 ms: %s (longest event: %s)\n",
                    cpu <= 5 ? "reached" : "MISSED", stall <= 20 ? "reached" : "MISSED",
                    qPrintable(static_cast<TimedApp *>(QCoreApplication::instance())->longestEvent()));
        ok = lines > 0;
        window.ui->actionConnect->trigger();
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
    std::printf("bench_live on %s, %d s per mode after %d ms of warm-up, recording %s\n",
                qPrintable(QGuiApplication::platformName()), seconds, WarmUpMs, capture ? "on" : "off");
    bool ok = measure("MDB", 0, -1, seconds, capture);
    ok = measure("232", 3, 5, seconds, capture) && ok; // raw serial at 115200
    return ok ? 0 : 1;
}
