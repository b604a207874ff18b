// Loading a big log that Tallyvue saved, then going to its end and going on
// with lines from the bus: how long reading the file takes, how long the load
// takes in all, and the longest time the window's event loop is kept from
// running meanwhile (loading, Ctrl+End, the next lines).
//
// The log is the simulator's MDB cycles decoded with interpretation (lines
// that wrap), saved as text by the window itself, and repeated to the size
// asked for. The view keeps every line (maxLines=0).
//
//   bench_logload [lines]   (default 1000000; run with QT_QPA_PLATFORM=offscreen
//                            and under xvfb-run -a)
#include "base/apppaths.h"
#include "view/logloader.h"
#include "view/logview.h"
#include "app/mainwindow.h"
#include "session/decodesession.h"
#include "base/monitorhost.h"
#include "sim/simmodes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {
struct Collect : MonitorHost
{
    QList<LogRecord> lines;
    void appendRecord(const LogRecord &record) override { lines.append(record); }
};

QList<LogRecord> mdbLines(int cycles)
{
    Collect host;
    DecodeSession session(&host);
    for (const QByteArray &frame : SimModes::cycleFrames(DecodeSession::ModeMdb, cycles))
        session.busData(frame);
    return host.lines;
}

// A log as the window saves it, repeated until it has at least `lines` lines.
qint64 writeLog(const QString &path, int lines)
{
    QString saved;
    {
        MainWindow window;
        for (const LogRecord &line : mdbLines(20))
            window.appendRecord(line);
        window.saveAsTxt(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return -1;
        saved = QString::fromUtf8(file.readAll());
    }
    const qsizetype perCopy = saved.count(QLatin1Char('\n')) + 1;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return -1;
    const QByteArray copy = saved.toUtf8() + '\n';
    qint64 written = 0;
    for (qint64 n = 0; n < lines; n += perCopy)
        written += file.write(copy);
    return written;
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toDouble() * 4 / 1024;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;

    QTemporaryDir dir;
    AppPaths::setAppDirOverride(dir.path());
    {
        QFile ini(dir.filePath(QStringLiteral("settings.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[General]\nmaxLines=0\n");
    }
    const QString path = dir.filePath(QStringLiteral("saved.txt"));
    const qint64 bytes = writeLog(path, lines);
    const QList<LogRecord> busLines = mdbLines(1);

    MainWindow window;
    window.seams.getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return path;
    };
    window.resize(800, 600);
    window.show();
    LogView *view = window.logView();
    const double mbBefore = residentMb();
    double mbPeak = mbBefore;

    // A 1 ms ticker notes the longest pause of the event loop.
    qint64 longestStall = 0;
    QList<QPair<qint64, qint64>> stalls; // (at ms, length ms) of pauses over 20 ms
    QElapsedTimer sinceTick, total;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 stall = sinceTick.restart() - 1;
        longestStall = qMax(longestStall, stall);
        if (stall > 20)
            stalls.append({total.elapsed() - stall, stall});
        if ((total.elapsed() & 127) == 0)
            mbPeak = qMax(mbPeak, residentMb());
    });

    qint64 loadedAt = -1, endAt = -1;
    int appended = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (loadedAt < 0) {
            if (LogLoader::running(view) || view->lineCount() < lines)
                return;
            loadedAt = total.elapsed();
            mbPeak = qMax(mbPeak, residentMb());
            // Ctrl+End, as the user would press it.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::sendEvent(view, &press);
            endAt = total.elapsed();
            return;
        }
        // Then the bus goes on: a few lines, each flushed as it would be.
        if (appended < 20) {
            window.appendRecord(busLines[appended % busLines.size()]);
            ++appended;
            return;
        }
        if (!view->hasPending())
            app.quit();
    });

    QTimer::singleShot(0, [&] {
        ticker.start();
        sinceTick.start();
        total.start();
        poll.start();
        QMetaObject::invokeMethod(&window, "loadFileToTextBrowser");
    });
    app.exec();

    std::printf("bench_logload on %s: %d lines, %.1f MB saved log\n", qPrintable(QGuiApplication::platformName()),
                lines, bytes / 1e6);
    std::printf("  loaded after %lld ms, at the end after %lld ms, %d bus lines after %lld ms in all\n", loadedAt,
                endAt, appended, total.elapsed());
    std::printf("  longest stall %lld ms (goal <= 100 ms: %s)\n", longestStall,
                longestStall <= 100 ? "reached" : "MISSED");
    std::printf("  memory: %.0f MB more at the peak, %.3f KB per line held; file %.3f KB per line\n",
                mbPeak - mbBefore, (mbPeak - mbBefore) * 1024 / view->lineCount(),
                bytes / 1024.0 / view->lineCount());
    for (const auto &s : stalls)
        std::printf("  pause of %lld ms at %lld ms\n", s.second, s.first);
    AppPaths::setAppDirOverride(QString());
    return 0;
}
