// Saving a big log beside the window: the window holds a million lines of
// the simulator's MDB traffic, and Save writes them as text and as HTML.
// Measured: how long the save takes, and the longest the event loop was
// held up meanwhile (a timer that should fire every 5 ms notes its longest
// gap), beside the time the same bytes take when made on the window's own
// thread, as Save did before. The goal: no stall over 100 ms.
//   bench_logsave [lines, default 1000000]
#include "app/logfiles.h"
#include "app/mainwindow.h"
#include "base/apppaths.h"
#include "base/logrecord.h"
#include "session/decodesession.h"
#include "sim/simmodes.h"
#include "view/logexport.h"
#include "view/logview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
constexpr qint64 StallGoalMs = 100;

struct Collect : MonitorHost
{
    QList<LogRecord> records;
    void appendRecord(const LogRecord &record) override { records.append(record); }
};

struct Figures
{
    qint64 totalMs = 0;
    qint64 longestStallMs = 0;
};

Figures saveAndWatch(MainWindow &window, const QString &path, bool html)
{
    Figures f;
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        f.longestStallMs = qMax(f.longestStallMs, sinceTick.restart());
    });
    QEventLoop loop;
    QObject::connect(&window.logFiles->saver(), &LogSaver::finished, &loop, &QEventLoop::quit);
    total.start();
    sinceTick.start();
    tick.start();
    if (html)
        window.saveAsHtml(path);
    else
        window.saveAsTxt(path);
    f.longestStallMs = qMax(f.longestStallMs, sinceTick.restart()); // the call itself
    if (window.logFiles->isSaving())
        loop.exec();
    f.totalMs = total.elapsed();
    return f;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    AppPaths::setAppDirOverride(dir.path());
    MainWindow window;
    window.logView()->setMaximumLineCount(0);
    Collect host;
    DecodeSession session(&host);
    for (const QByteArray &frame : SimModes::cycleFrames(DecodeSession::ModeMdb, 20))
        session.busData(frame);
    for (int i = 0; i < lines; ++i)
        window.appendRecord(host.records[i % host.records.size()]);
    window.logView()->flush();

    bool met = true;
    for (const bool html : {false, true}) {
        const char *kind = html ? "html" : "text";
        QElapsedTimer before;
        before.start();
        const qsizetype size = html ? window.logView()->toHtml().size() : window.logView()->toPlainText().size();
        const qint64 onTheWindow = before.elapsed();
        const Figures f = saveAndWatch(window, dir.filePath(html ? "log.html" : "log.txt"), html);
        std::printf("%s, %d lines (%lld characters): saved in %lld ms, longest stall %lld ms (goal <= %lld: %s); "
                    "made on the window's thread %lld ms\n",
                    kind, lines, qint64(size), f.totalMs, f.longestStallMs, StallGoalMs,
                    f.longestStallMs <= StallGoalMs ? "met" : "NOT met", onTheWindow);
        met = met && f.longestStallMs <= StallGoalMs;
    }
    AppPaths::setAppDirOverride(QString());
    return met ? 0 : 1;
}
