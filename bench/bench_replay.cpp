// What a replay costs, in one run over the simulator's MDB traffic:
//  - the replay through a session without a view (reading, the turns, the
//    decoding) beside reading the capture alone and decoding alone;
//  - the replay into the real window, the lines shown in its log view: the
//    frames per second, and the longest time the event loop went without a
//    turn, beside the replay's turn budget. The window must keep answering
//    however long the capture is.
// Run it offscreen and under a real X server (xvfb-run -a), which paints.
// Arguments: frames for the session runs (default 1000000), frames for the
// window run (default 100000).
#include "base/apppaths.h"
#include "app/mainwindow.h"
#include "app/replaycontrol.h"
#include "link/capturereader.h"
#include "link/capturewriter.h"
#include "session/capturereplay.h"
#include "session/decodesession.h"
#include "base/monitorhost.h"
#include "sim/simmodes.h"
#include "base/logrecord.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
struct CountingHost : MonitorHost
{
    void appendRecord(const LogRecord &record) override
    {
        chars += record.bytes.size();
        ++lines;
    }
    qint64 chars = 0;
    qint64 lines = 0;
};

double seconds(const QElapsedTimer &timer)
{
    return qMax(timer.nsecsElapsed() / 1e9, 1e-9);
}

QList<QByteArray> frames(int count)
{
    const QList<QByteArray> cycle = SimModes::cycleFrames(DecodeSession::ModeMdb, 4);
    QList<QByteArray> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << cycle[i % cycle.size()];
    return out;
}

bool write(const QString &path, const QList<QByteArray> &all)
{
    CaptureWriter writer;
    if (!writer.open(path))
        return false;
    for (int i = 0; i < all.size(); ++i)
        writer.write(1735689600000000 + i * 1000, all[i]);
    return writer.close();
}

double readRate(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    CaptureReader reader;
    CaptureRecord record;
    qint64 n = 0;
    if (reader.open(path)) {
        while (reader.next(record))
            ++n;
    }
    return n / seconds(timer);
}

double decodeRate(const QList<QByteArray> &all)
{
    CountingHost host;
    DecodeSession session(&host);
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &f : all)
        session.busData(f);
    return all.size() / seconds(timer);
}

// The longest stretch without a turn of the event loop, in ms: a timer of
// interval 0 fires once every turn.
struct TurnProbe
{
    TurnProbe()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestMs = qMax(longestMs, sinceTurn.nsecsElapsed() / 1e6);
            sinceTurn.restart();
        });
        sinceTurn.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer sinceTurn;
    double longestMs = 0;
};

// Starts the replay, runs the event loop until it has ended; frames/s.
double untilFinished(CaptureReplay &replay, const std::function<void()> &start, double *longestMs)
{
    QEventLoop loop;
    QObject::connect(&replay, &CaptureReplay::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    TurnProbe probe;
    start();
    if (replay.isRunning())
        loop.exec();
    *longestMs = probe.longestMs;
    return replay.counts().records / seconds(timer);
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int sessionFrames = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int windowFrames = argc > 2 ? QByteArray(argv[2]).toInt() : 100000;
    QTemporaryDir dir;
    const QString big = dir.filePath("big.pcap");
    const QString small = dir.filePath("small.pcap");
    const QList<QByteArray> all = frames(sessionFrames);
    if (!write(big, all) || !write(small, all.mid(0, windowFrames)))
        return 1;

    const double reading = readRate(big);
    const double decoding = decodeRate(all);
    CountingHost host;
    DecodeSession session(&host);
    CaptureReplay replay;
    double sessionTurnMs = 0;
    const double replaying = untilFinished(replay, [&] { replay.start(big, &session); }, &sessionTurnMs);
    const qint64 records = replay.counts().records;
    std::printf("session replay, %lld frames: %.0f frames/s; reading alone %.0f frames/s (replay %.2f of it), "
                "decoding alone %.0f frames/s (replay %.2f of it); longest turn %.1f ms, budget %d ms\n",
                records, replaying, reading, replaying / reading, decoding, replaying / decoding, sessionTurnMs,
                CaptureReplay::DefaultTurnBudgetMs);

    AppPaths::setAppDirOverride(dir.filePath("app"));
    MainWindow window;
    window.seams.getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return small;
    };
    window.seams.question = [](QWidget *, const QString &, const QString &) { return true; };
    window.show();
    double windowTurnMs = 0;
    const double shownRate = untilFinished(*window.replayControl->replay(),
                                           [&] { window.replayControl->openAction()->trigger(); }, &windowTurnMs);
    const qint64 shown = window.replayControl->replay()->counts().records;
    std::printf("window replay (%s), %lld frames: %.0f frames/s; longest turn %.1f ms, budget %d ms\n",
                qPrintable(QGuiApplication::platformName()), shown, shownRate, windowTurnMs,
                CaptureReplay::DefaultTurnBudgetMs);
    return records == sessionFrames && shown == windowFrames ? 0 : 1;
}
