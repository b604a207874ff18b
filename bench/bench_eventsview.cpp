// The Events panel under load: the window with View -> Events shown and
// 100,000 events in the log (the simulator's MDB traffic, whose cycles hold
// late replies, NAKs and bad checksums, with every reply's checksum broken
// as well), then traffic flowing on (frames decoded at a steady pace from a
// timer, with an occasional fault), while the longest stall of the event
// loop is measured. The goal: no stall over 20 ms.
//
//   bench_eventsview [seconds] [--screenshot DIR]
//       seconds of traffic, default 10. --screenshot: no measuring; a night
//       of a quiet machine with an intermittent fault instead, and the
//       window with the Events panel saved as DIR/events.png, then the
//       Vends panel after customers' traffic as DIR/vends.png.
//   Run under xvfb-run -a for real painting, QT_QPA_PLATFORM=offscreen without.
#include "app/eventsmodel.h"
#include "app/eventspanel.h"
#include "app/timelinechart.h"
#include "app/vendspanel.h"
#include "app/mainwindow.h"
#include "base/apppaths.h"
#include "link/adapterframe.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "sim/simmodes.h"
#include "view/logview.h"
#include "timedapp.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {
constexpr int EventsGoal = 100000;
constexpr qint64 StallGoalMs = 20;
constexpr int FramesPerTick = 20; // every 10 ms: 2000 messages a second, more than a busy MDB bus carries
constexpr int TickMs = 10;
constexpr int WarmUpMs = 1000;

quint8 direction(const QByteArray &frame)
{
    return frame.size() > AdapterFrame::DirectionOffset ? quint8(frame[AdapterFrame::DirectionOffset]) : 0;
}

// A message with a checksum: two bus bytes or more.
bool summed(const QByteArray &frame)
{
    return AdapterFrame::payload(frame).size() >= 4;
}

bool isReply(const QByteArray &frame)
{
    return direction(frame) == 1 && summed(frame);
}

// The frame with its MDB checksum (the last bus byte's value) broken.
QByteArray brokenChecksum(const QByteArray &frame)
{
    QByteArray payload = AdapterFrame::payload(frame);
    payload[payload.size() - 2] = char(payload[payload.size() - 2] ^ 0x5A);
    return AdapterFrame::busData(AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset),
                                 AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset), direction(frame), 0,
                                 payload);
}

// Frames of a scenario, ticks as the box stamps them, with each frame's tick
// offset from the first (1 tick: 1 ms).
QList<QByteArray> framesOf(bool idle, int cycles)
{
    if (!idle)
        return SimModes::cycleFrames(DecodeSession::ModeMdb, cycles);
    QList<QByteArray> frames;
    const std::unique_ptr<BusScenario> scenario = SimModes::makeScenario(DecodeSession::ModeMdb, 0, true);
    quint32 cursor = 0;
    for (int number = 0; number < cycles; ++number) {
        for (const BusMessage &m : scenario->cycle(number)) {
            const quint32 start = cursor + m.gap;
            cursor = start + m.duration;
            frames.append(AdapterFrame::busData(start, cursor, m.direction, 0, m.payload));
        }
    }
    return frames;
}

qint64 nowUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

void showEvents(MainWindow &window)
{
    window.eventsPanel->toggleViewAction()->trigger();
    window.eventsPanel->raise();
}

int measure(int seconds)
{
    QTemporaryDir dir;
    AppPaths::setAppDirOverride(dir.path());
    MainWindow window;
    window.resize(1280, 860);
    window.show();
    DecodeSession *session = window.session;
    const QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::ModeMdb, 20);
    QList<QByteArray> faulty;
    for (const QByteArray &f : frames)
        faulty.append(isReply(f) ? brokenChecksum(f) : f);

    // The events of the last hours, a frame each 10 ms.
    QElapsedTimer clock;
    clock.start();
    qint64 time = nowUs() - qint64(4) * 3600 * 1000000;
    qsizetype fed = 0;
    while (session->events().added() < quint64(EventsGoal)) {
        session->busData(faulty[fed++ % faulty.size()], time);
        time += 10000;
    }
    std::printf("bench_eventsview on %s: %lld events from %lld frames in %lld ms; %lld lines in the view\n",
                qPrintable(QGuiApplication::platformName()), qlonglong(session->events().size()), qlonglong(fed),
                qlonglong(clock.elapsed()), qlonglong(window.logView()->lineCount()));

    auto *app = static_cast<TimedApp *>(QCoreApplication::instance());
    app->resetLongest();
    clock.restart();
    showEvents(window);
    const qint64 shownStall = runFor(WarmUpMs);
    std::printf("showing the Events panel: %lld rows, the longest stall %lld ms (%s)\n",
                qlonglong(window.eventsPanel->model()->rowCount()), qlonglong(shownStall),
                qPrintable(app->longestEvent()));

    // Traffic on, with a broken checksum in every 50th frame.
    qsizetype next = 0;
    QTimer traffic;
    traffic.setInterval(TickMs);
    QObject::connect(&traffic, &QTimer::timeout, [&] {
        const qint64 at = nowUs();
        for (int i = 0; i < FramesPerTick; ++i, ++next) {
            const QByteArray &f = frames[next % frames.size()];
            session->busData(next % 50 == 0 && isReply(f) ? brokenChecksum(f) : f, at);
        }
    });
    const quint64 eventsBefore = session->events().added();
    const qint64 linesBefore = window.logView()->appendedTotal();
    traffic.start();
    const qint64 stall = runFor(seconds * 1000);
    traffic.stop();
    std::printf("traffic for %d s: %lld frames, %lld lines, %lld new events, %lld rows in the table\n", seconds,
                qlonglong(next), qlonglong(window.logView()->appendedTotal() - linesBefore),
                qlonglong(session->events().added() - eventsBefore),
                qlonglong(window.eventsPanel->model()->rowCount()));
    std::printf("longest stall %lld ms (longest event: %s); goal <= %lld ms: %s\n", qlonglong(stall),
                qPrintable(app->longestEvent()), qlonglong(StallGoalMs), stall <= StallGoalMs ? "reached" : "MISSED");
    AppPaths::setAppDirOverride(QString());
    return stall <= StallGoalMs ? 0 : 1;
}

// A night of a quiet machine from 22:00: the poll loop twice a minute, one
// bad checksum before 1 a.m., a burst of them after, the port away for 20
// minutes at 3, and the peripherals silent for a few minutes after 4.
void feedNight(DecodeSession *session)
{
    const QList<QByteArray> frames = framesOf(true, 400);
    const QDateTime evening(QDate::currentDate().addDays(-1), QTime(22, 0));
    const qint64 start = evening.toMSecsSinceEpoch() * 1000;
    const auto at = [&](int hour, int minute) {
        return QDateTime(QDate::currentDate().addDays(hour < 12 ? 0 : -1), QTime(hour, minute)).toMSecsSinceEpoch()
            * 1000;
    };
    const qint64 end = at(6, 0);
    const qint64 slot = 30 * qint64(1000000);
    qsizetype next = 0;
    for (qint64 t = start; t < end; t += slot) {
        if (t >= at(3, 0) && t < at(3, 20)) {
            if (t < at(3, 0) + slot)
                session->events().addLinkEvent(t, QStringLiteral("port-lost"), QStringLiteral("Port lost: the adapter box went away"));
            continue;
        }
        if (t >= at(3, 20) && t < at(3, 20) + slot)
            session->events().addLinkEvent(t, QStringLiteral("port-back"), QStringLiteral("Port back"));
        const bool burst = t >= at(1, 12) && t < at(1, 19);
        const bool silent = t >= at(4, 10) && t < at(4, 16);
        const bool once = t >= at(0, 47) && t < at(0, 47) + slot;
        const quint32 first = AdapterFrame::readU32(frames[next % frames.size()], AdapterFrame::StartTickOffset);
        for (int i = 0; i < 40; ++i, ++next) {
            const QByteArray &f = frames[next % frames.size()];
            const qint64 offset = qint64(quint32(AdapterFrame::readU32(f, AdapterFrame::StartTickOffset) - first));
            if (silent && direction(f) == 1)
                continue;
            const bool broken = summed(f) && ((burst && next % 7 == 0) || (once && i >= 20 && i < 23));
            session->busData(broken ? brokenChecksum(f) : f, t + qMin<qint64>(offset, 20000) * 1000);
        }
    }
}

int screenshots(const QString &folder)
{
    QTemporaryDir dir;
    AppPaths::setAppDirOverride(dir.path());
    MainWindow window;
    window.resize(1280, 860);
    window.show();
    feedNight(window.session);
    showEvents(window);
    runFor(600);
    window.eventsPanel->refresh();
    QTableView *table = window.eventsPanel->table();
    const int row = table->model()->rowCount() / 2;
    table->selectRow(row);
    window.eventsPanel->goToRow(row);
    runFor(400);
    const QString events = QDir(folder).filePath(QStringLiteral("events.png"));
    const bool eventsSaved = window.grab().save(events);

    for (const QByteArray &f : SimModes::cycleFrames(DecodeSession::ModeMdb, 3))
        window.session->busData(f, nowUs());
    window.vendsPanel->toggleViewAction()->trigger();
    window.vendsPanel->raise();
    runFor(600);
    const QString vends = QDir(folder).filePath(QStringLiteral("vends.png"));
    const bool vendsSaved = window.grab().save(vends);
    std::printf("%s %s\n%s %s\n", qPrintable(events), eventsSaved ? "saved" : "NOT SAVED", qPrintable(vends),
                vendsSaved ? "saved" : "NOT SAVED");
    AppPaths::setAppDirOverride(QString());
    return eventsSaved && vendsSaved ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const qsizetype shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot >= 0)
        return screenshots(args.value(shot + 1, QStringLiteral(".")));
    const int seconds = args.isEmpty() ? 10 : qMax(1, args[0].toInt());
    return measure(seconds);
}
