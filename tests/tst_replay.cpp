// Replay of a capture in the window: the lines equal what the window showed
// live for the same traffic, filters and mode take effect at every opening,
// only bus data is decoded, and a replay never mixes with a live connection.
#include "app/updatecheck.h"
#include "base/apppaths.h"
#include "app/simulatedbox.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/capturerecorder.h"
#include "link/capturewriter.h"
#include "link/comm.h"
#include "session/capturereplay.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "session/tableprinter.h"
#include "link/linksession.h"
#include "settings/settings.h"
#include "sim/simbox.h"
#include "sim/simmodes.h"
#include "support/debuglog.h"
#include "support/fakehost.h"
#include "support/pty.h"
#include "support/ptyconnect.h"
#include "support/testwindow.h"
#include "ui_settings.h"
#include "support/testrecords.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <QtTest>

#include <functional>
#include <sys/stat.h>

using namespace AdapterFrame;

namespace {
constexpr qint64 T0 = 1735689600000000; // 2025-01-01 00:00 UTC, in microseconds
const QByteArray BoxHeartbeat = build(0x04);

QString logText(TestWindow &w) { return w->logView()->toPlainText(); }

// The bus lines of a log, without the markers of the connection's turns
// (a capture written by a test holds none).
QString busLines(const QString &log)
{
    QStringList lines = log.split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("[link] ")); });
    return lines.join(QLatin1Char('\n'));
}
QString logHtml(TestWindow &w) { return w->logView()->toHtml(); }

int lineCount(TestWindow &w)
{
    const QString text = logText(w);
    return text.isEmpty() ? 0 : int(text.count(QLatin1Char('\n'))) + 1;
}

// A capture of the frames, one millisecond apart unless times are given.
QString writeCapture(const QString &path, const QList<QByteArray> &frames, const QList<qint64> &times = {})
{
    CaptureWriter writer;
    if (!writer.open(path))
        return QString();
    for (int i = 0; i < frames.size(); ++i)
        writer.write(i < times.size() ? times[i] : T0 + i * 1000, frames[i]);
    return writer.close() ? path : QString();
}

// The file header of a capture, then records of zeros (16 bytes each, none
// a frame; the file stays sparse), then the records of the frames.
QString zeroRecordsCapture(const QString &path, qint64 zeroRecords, const QList<QByteArray> &frames = {})
{
    const QString framesPath = writeCapture(path + ".frames", frames);
    QFile framesFile(framesPath);
    if (framesPath.isEmpty() || !framesFile.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = framesFile.readAll();
    framesFile.remove();
    QFile out(path);
    const qint64 zerosEnd = 24 + 16 * zeroRecords;
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.left(24)) != 24 || !out.resize(zerosEnd)
        || !out.seek(zerosEnd) || out.write(bytes.mid(24)) != bytes.size() - 24)
        return QString();
    return path;
}

// Answers the window's questions by a word of their text; unknown ones with No.
void answer(TestWindow &w, const QHash<QString, bool> &answers)
{
    w->seams.question = [&w, answers](QWidget *, const QString &title, const QString &text) {
        w.messages << title + "|" + text;
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            if (text.contains(it.key()))
                return it.value();
        }
        return false;
    };
}

int questionsAsked(const TestWindow &w)
{
    int n = 0;
    for (const QString &m : w.messages)
        n += m.contains(QLatin1Char('|')) ? 1 : 0;
    return n;
}

// Opens the capture through File -> Open capture and waits for the end.
bool replayed(TestWindow &w, const QString &path)
{
    w.openName = path;
    w->replayControl->openAction()->trigger();
    if (!QTest::qWaitFor([&] { return !w->replayControl->replay()->isRunning(); }, 20000))
        return false;
    return true;
}

// What the view shows for the frames decoded by a session of its own.
QString decodedText(const QList<QByteArray> &frames, int mode, const std::function<void(FakeHost &)> &setUp = {})
{
    FakeHost host;
    if (setUp)
        setUp(host);
    DecodeSession session(&host);
    session.setMode(mode);
    for (const QByteArray &f : frames)
        session.busData(f);
    return host.texts.join(QLatin1Char('\n'));
}

// Feeds the frames to the window through a real pty, as the box sends them;
// true once the window has handled them all (the answer to a heartbeat
// behind them has come).
bool sentLive(TestWindow &w, TestPty &pty, const QList<QByteArray> &frames)
{
    if (!PtyConnect::connect(*w.window, pty))
        return false;
    QByteArray bytes;
    int answers = 1;
    for (const QByteArray &f : frames) {
        bytes += f;
        const quint8 type = quint8(f[4]);
        answers += type != TypeNone && type != TypeBusData && type != TypeVersion && type != TypeUpgradeRequest;
    }
    bytes += BoxHeartbeat;
    // In pieces the pty holds, the window reading between them.
    for (qsizetype at = 0; at < bytes.size(); at += 512) {
        if (!pty.write(bytes.mid(at, 512)))
            return false;
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    return pty.readAtLeast(8 * answers, 5000) == Comm::heartFrame().repeated(answers);
}
}

class TestReplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DebugLog::install(); }
    void init() { DebugLog::clear(); }
    void liveEqualsReplay_data();
    void liveEqualsReplay();
    void filtersChangedBetweenLiveAndReplay_data();
    void filtersChangedBetweenLiveAndReplay();
    void modeOfTheCapture_data();
    void modeOfTheCapture();
    void onlyBusDataIsDecoded();
    void viewAtTheStart_data();
    void viewAtTheStart();
    void portOpenAsks_data();
    void portOpenAsks();
    void connectDuringAReplay_data();
    void connectDuringAReplay();
    void stopARunningReplay_data();
    void stopARunningReplay();
    void badCaptures_data();
    void badCaptures();
    void originalPace();
    void skippedRecordsCountAgainstTheTurn();
    void busModeLooksAtTheFirstRecords_data();
    void busModeLooksAtTheFirstRecords();
    void openCaptureOfNoCaptureFile_data();
    void openCaptureOfNoCaptureFile();
};

void TestReplay::liveEqualsReplay_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("MDB") << 0;
    QTest::newRow("ISS") << 4;
    QTest::newRow("VTS") << 2;
}

// The real window against the simulated box over a pty, recording on; the
// capture it wrote, replayed into a fresh window, shows the very same lines,
// the connection's marker lines among them, and has the same events.
void TestReplay::liveEqualsReplay()
{
    QFETCH(int, mode);
    SimBoxConfig config;
    config.speed = 10;
    config.heartbeatMs = 100; // heartbeats in the capture, to be left alone
    SimBox box(config);
    QVERIFY(box.open());
    QTemporaryDir keep;
    const QString capture = keep.filePath("live.pcap");
    QString liveText, liveHtml, liveEvents;
    {
        TestWindow live;
        live->settings->comboBoxMode->setCurrentIndex(mode);
        SimulatedBoxPort::attach(*live.window, box.portName());
        live->findChild<QAction *>("actionConnect")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(live) >= 30 && box.heartbeatsAnswered >= 1, 15000);
        const QString file = live->connection->link()->recorder()->currentFile();
        live->findChild<QAction *>("actionConnect")->trigger(); // close
        QTRY_VERIFY(!live->logView()->toPlainText().isEmpty());
        liveText = logText(live);
        liveHtml = logHtml(live);
        liveEvents = TablePrinter::events(live->session->events().events(), TablePrinter::Format::Jsonl);
        QVERIFY(QFile::copy(file, capture));
    }

    TestWindow w;
    answer(w, {});
    w->settings->comboBoxMode->setCurrentIndex(mode);
    QVERIFY(replayed(w, capture));
    QTRY_COMPARE(logText(w), liveText);
    QTRY_COMPARE(logHtml(w), liveHtml);
    QVERIFY(liveText.startsWith("[link] Connected to ") && liveText.endsWith("\n[link] Disconnected"));
    QCOMPARE(TablePrinter::events(w->session->events().events(), TablePrinter::Format::Jsonl), liveEvents);
    QCOMPARE(w->replayControl->replay()->counts().linkEvents, 2);
    QCOMPARE(questionsAsked(w), 0); // the capture's mode is the selected one
    QVERIFY2(w->statusBar()->currentMessage().startsWith("Replay of live.pcap ended: "),
             qPrintable(w->statusBar()->currentMessage()));
    QVERIFY(!w->statusBar()->currentMessage().contains("not shown"));
    QCOMPARE(DebugLog::count("Port not open yet!"), 0); // no heartbeat answered
}

void TestReplay::filtersChangedBetweenLiveAndReplay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("change");
    QTest::newRow("MDB, POLL hidden") << 0 << "poll";
    QTest::newRow("MDB, no interpretation") << 0 << "interpret";
    QTest::newRow("ISS, amount hidden") << 4 << "amount";
}

// The capture is replayed with the filters of the moment, then opened again
// after a change: the second replay shows what a live run with the changed
// filters shows for the same frames, the first what one without the change.
void TestReplay::filtersChangedBetweenLiveAndReplay()
{
    QFETCH(int, mode);
    QFETCH(QString, change);
    const auto changeFilters = [&change](MainWindow &window) {
        if (change == "poll")
            window.settings->ui->checkBoxPoll->setChecked(false);
        else if (change == "amount")
            window.settings->ui->checkBoxAmount->setChecked(false);
        else
            window.findChild<QAction *>("actionTranslate")->trigger();
    };
    const QList<QByteArray> frames = QList<QByteArray>{build(TypeVersion, QByteArray("\x03" "1.0", 4)), BoxHeartbeat}
        + SimModes::cycleFrames(mode, 3);
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("cycles.pcap"), frames);
    QVERIFY(!capture.isEmpty());

    QString liveBefore, liveAfter;
    for (bool changed : {false, true}) {
        TestPty pty;
        TestWindow live("[General]\ncapture=false\n");
        live->settings->comboBoxMode->setCurrentIndex(mode);
        if (changed)
            changeFilters(*live.window);
        QVERIFY(sentLive(live, pty, frames));
        live->findChild<QAction *>("actionConnect")->trigger(); // close
        QTRY_VERIFY(!logText(live).isEmpty());
        (changed ? liveAfter : liveBefore) = busLines(logText(live));
    }
    QVERIFY(liveBefore != liveAfter);

    TestWindow w;
    answer(w, {});
    w->settings->comboBoxMode->setCurrentIndex(mode);
    QVERIFY(replayed(w, capture));
    QTRY_COMPARE(logText(w), liveBefore);
    changeFilters(*w.window);
    QVERIFY(replayed(w, capture));
    QTRY_COMPARE(logText(w), liveAfter);
    QCOMPARE(questionsAsked(w), 0); // the view held only the first replay
}

void TestReplay::modeOfTheCapture_data()
{
    QTest::addColumn<bool>("switchMode");
    QTest::newRow("switch") << true;
    QTest::newRow("keep") << false;
}

// ISS traffic opened with MDB selected: the window says so and offers to
// switch. Yes decodes as ISS; No keeps MDB, shows nothing and says why.
void TestReplay::modeOfTheCapture()
{
    QFETCH(bool, switchMode);
    // A few frames of the mode before the box took the mode set do not count.
    const QList<QByteArray> iss = SimModes::cycleFrames(DecodeSession::ModeIss, 2);
    const QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::ModeMdb).mid(0, 3) + iss;
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("iss.pcap"), frames);
    TestWindow w;
    answer(w, {{"Switch to", switchMode}});
    QVERIFY(replayed(w, capture));
    QCOMPARE(w.messages, QStringList({"Open Capture", "Open Capture|The bus data in iss.pcap is of the mode ISS, "
                                                      "but the selected mode is MDB.\nSwitch to ISS for the replay?"}));
    const QString end = w->statusBar()->currentMessage();
    if (switchMode) {
        QCOMPARE(w->settings->comboBoxMode->currentIndex(), int(DecodeSession::ModeIss));
        QCOMPARE(w->modeLabel->text(), QString("ISS "));
        QTRY_COMPARE(logText(w), decodedText(iss, DecodeSession::ModeIss));
        QVERIFY2(end.endsWith("; 3 bus-data frames of another mode than ISS not shown"), qPrintable(end));
    } else {
        QCOMPARE(w->settings->comboBoxMode->currentIndex(), int(DecodeSession::ModeMdb));
        QTRY_COMPARE(logText(w), decodedText(frames.mid(0, 3), DecodeSession::ModeMdb));
        QVERIFY2(end.endsWith(QString("; %1 bus-data frames of another mode than MDB not shown").arg(iss.size())),
                 qPrintable(end));
    }
}

// Heartbeats, version frames and upgrade requests in a capture trigger
// nothing: no answer, no firmware check, no upgrade.
void TestReplay::onlyBusDataIsDecoded()
{
    const QByteArray poll = busData(100, 102, 0, 0, QByteArray::fromHex("0B010B00"));
    const QList<QByteArray> frames{build(TypeNone), BoxHeartbeat, build(TypeVersion, QByteArray("\x03" "9.9", 4)),
                                   build(TypeUpgradeRequest), poll, build(0x42)};
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("all.pcap"), frames);
    TestWindow w;
    QVERIFY(replayed(w, capture));
    QTRY_COMPARE(logText(w), decodedText({poll}, 0));
    QCOMPARE(w->statusBar()->currentMessage(), QString("Replay of all.pcap ended: 6 frames, 1 of bus data"));
    QVERIFY(w->boxFirmwareVersion.isEmpty());
    QVERIFY(w->updates->firmwareCheckPending());
    QVERIFY(!w->dialogFirmware->isVisible());
    QVERIFY(!w->fwUpgrade->upgradeInProgress);
    QVERIFY(!w->connection->link()->reconnectTimer()->isActive());
    QCOMPARE(DebugLog::count("Port not open yet!"), 0);
    QVERIFY(!w->connection->commStatus()); // the lamp tells of the link only
}

void TestReplay::viewAtTheStart_data()
{
    QTest::addColumn<QString>("before"); // "", "replay" or "live"
    QTest::addColumn<bool>("clear");     // the answer, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("kept");
    QTest::newRow("empty view") << "" << false << false << false;
    QTest::newRow("an earlier replay") << "replay" << false << false << false;
    QTest::newRow("live lines, cleared") << "live" << true << true << false;
    QTest::newRow("live lines, kept") << "live" << false << true << true;
}

// A replay clears unasked only what a capture brings back; lines from the
// bus are cleared when the user says so, else the replay's lines follow.
void TestReplay::viewAtTheStart()
{
    QFETCH(QString, before);
    QFETCH(bool, clear);
    QFETCH(bool, asked);
    QFETCH(bool, kept);
    const QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::Mode232, 1, 5);
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("raw.pcap"), frames);
    TestWindow w;
    answer(w, {{"Clear the view", clear}});
    w->settings->comboBoxMode->setCurrentIndex(DecodeSession::Mode232);
    const QString replayText = decodedText(frames, DecodeSession::Mode232);
    QString earlier;
    if (before == "replay") {
        QVERIFY(replayed(w, capture));
        QTRY_COMPARE(logText(w), replayText);
    } else if (before == "live") {
        w->appendRecord(TestRecords::rawLine(1, 1, "41 42")); // as a monitor does
        QTRY_COMPARE(logText(w), QString("0001 : 41 42"));
        earlier = logText(w) + "\n";
    }
    w.messages.clear();
    QVERIFY(replayed(w, capture));
    QCOMPARE(questionsAsked(w), asked ? 1 : 0);
    QTRY_COMPARE(logText(w), (kept ? earlier : QString()) + replayText);
}

void TestReplay::portOpenAsks_data()
{
    QTest::addColumn<bool>("disconnect");
    QTest::newRow("disconnect and replay") << true;
    QTest::newRow("stay connected") << false;
}

void TestReplay::portOpenAsks()
{
    QFETCH(bool, disconnect);
    const QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::ModeMdb);
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("mdb.pcap"), frames);
    TestPty pty;
    TestWindow w;
    answer(w, {{"Disconnect from", disconnect}, {"Clear the view", true}});
    QVERIFY(PtyConnect::connect(*w.window, pty));
    QVERIFY(replayed(w, capture));
    QVERIFY(w.messages.contains("Open Capture|A replay needs the port closed.\nDisconnect from "
                                + w->settings->serialPort->portName() + " and replay mdb.pcap?"));
    QCOMPARE(w->settings->serialPort->isOpen(), !disconnect);
    QCOMPARE(w->connection->link()->recorder()->isRecording(), !disconnect);
    QTRY_COMPARE(logText(w), disconnect ? decodedText(frames, 0)
                                        : "[link] Connected to " + w->settings->serialPort->portName() + ": MDB");
}

void TestReplay::connectDuringAReplay_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("stop and connect") << true;
    QTest::newRow("go on replaying") << false;
}

// Connect while a replay runs asks first. A connection after a replay
// decodes as a first connection: the replay's last message is forgotten.
void TestReplay::connectDuringAReplay()
{
    QFETCH(bool, stop);
    const QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::ModeMdb, 400);
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("long.pcap"), frames);
    TestPty pty;
    TestWindow w;
    answer(w, {{"Stop the replay", stop}});
    w->replayControl->replay()->setTurnBudgetMs(1);
    PtyConnect::selectPort(*w.window, pty.slavePath());
    w.openName = capture;
    w->replayControl->openAction()->trigger();
    QTRY_VERIFY(w->replayControl->replay()->counts().records > 0);
    QVERIFY(w->replayControl->replay()->isRunning());
    w->findChild<QAction *>("actionConnect")->trigger();
    QVERIFY(w.messages.contains("Connect|A capture is being replayed.\nStop the replay and connect?"));
    QCOMPARE(w->replayControl->replay()->isRunning(), !stop);
    QCOMPARE(w->settings->serialPort->isOpen(), stop);
    if (!stop) {
        w->replayControl->openAction()->trigger(); // Stop replay
        QVERIFY(!w->replayControl->replay()->isRunning());
        return;
    }
    QCOMPARE(pty.readAtLeast(10).size(), 10); // the mode set
    w->findChild<QAction *>("actionClear")->trigger();
    QVERIFY(pty.write(busData(500, 502, 0, 0, QByteArray::fromHex("0B010B00")) + BoxHeartbeat));
    QCOMPARE(pty.readAtLeast(8), Comm::heartFrame());
    QTRY_COMPARE(logText(w), decodedText({busData(500, 502, 0, 0, QByteArray::fromHex("0B010B00"))}, 0));
    QVERIFY(logText(w).startsWith("0500 : M-> 0B 0B"));
}

void TestReplay::stopARunningReplay_data()
{
    QTest::addColumn<bool>("byUpgrade");
    QTest::newRow("Stop replay") << false;
    QTest::newRow("a firmware upgrade begins") << true; // it takes the port
}

// A running replay stops at once, from the same action that started it or
// when an upgrade begins; meanwhile the window went on answering (the
// replay ran over many turns).
void TestReplay::stopARunningReplay()
{
    QFETCH(bool, byUpgrade);
    const QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::ModeMdb, 400);
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("long.pcap"), frames);
    TestWindow w;
    w->replayControl->replay()->setTurnBudgetMs(1);
    QSignalSpy turns(w->replayControl->replay(), &CaptureReplay::progressed);
    w.openName = capture;
    w->replayControl->openAction()->trigger();
    QCOMPARE(w->replayControl->openAction()->text(), QString("Stop Replay"));
    QVERIFY(w->statusBar()->currentMessage() == "Replaying long.pcap as fast as possible");
    QVERIFY(!w->replayControl->label()->isHidden());
    // Waited for turn by turn: a fast machine finishes the capture within
    // one of QTRY's polling intervals.
    while (turns.size() < 3)
        QVERIFY(turns.wait(5000));
    QVERIFY(w->replayControl->replay()->isRunning());
    if (byUpgrade)
        w->upgradeStart(false);
    else
        w->replayControl->openAction()->trigger();
    QVERIFY(!w->replayControl->replay()->isRunning());
    const qint64 done = w->replayControl->replay()->counts().records;
    QVERIFY(done > 0 && done < frames.size());
    QCOMPARE(w->statusBar()->currentMessage(), QString("Replay of long.pcap stopped after %1 frames").arg(done));
    QCOMPARE(w->replayControl->openAction()->text(), QString("Open &Capture..."));
    QVERIFY(w->replayControl->label()->isHidden());
    QVERIFY(!w->replayControl->pauseAction()->isEnabled());
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(); // turns in which a replay that went on would feed frames
    QCOMPARE(w->replayControl->replay()->counts().records, done);
}

void TestReplay::badCaptures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the file's path
    QTest::addColumn<int>("lines");
    QTest::newRow("cut short") << "cut" << "Replay ended early after 4 frames: %1: stopped at record 5 "
                                           "(byte offset 168): the record is cut short" << 4;
    QTest::newRow("foreign link type") << "foreign" << "Cannot replay: %1 is not a Tallyvue capture: its link "
                                                       "type is 1 (EN10MB), not 147 (USER0)" << -1;
    QTest::newRow("empty file") << "empty" << "Replay of bad.pcap ended: the capture holds no frames" << 0;
    QTest::newRow("missing file") << "missing" << "Cannot replay: cannot open %1: No such file or directory" << -1;
}

// A damaged capture replays up to the damage and says where it stopped; a
// file that is no capture changes nothing in the view.
void TestReplay::badCaptures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, lines);
    QTemporaryDir keep;
    const QString path = keep.filePath("bad.pcap");
    QList<QByteArray> frames;
    for (quint32 i = 0; i < 5; ++i)
        frames << busData(100 * i, 100 * i + 2, 0, 3, QByteArray("AB"));
    if (kind == "cut") {
        QVERIFY(!writeCapture(path, frames).isEmpty());
        QFile file(path);
        QVERIFY(file.resize(file.size() - 5));
    } else if (kind == "foreign") {
        CaptureWriter ethernet(1);
        QVERIFY(ethernet.open(path));
        QVERIFY(ethernet.close());
    } else if (kind == "empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TestWindow w;
    answer(w, {{"Clear the view", true}});
    w->settings->comboBoxMode->setCurrentIndex(DecodeSession::Mode232);
    w->appendRecord(TestRecords::rawLine(1, 1, "41 42"));
    QVERIFY(replayed(w, path));
    QCOMPARE(w->statusBar()->currentMessage(), message.arg(path));
    if (lines < 0) {
        QCOMPARE(questionsAsked(w), 0);
        QCOMPARE(logText(w), QString("0001 : 41 42"));
    } else {
        QTRY_COMPARE(logText(w), decodedText(frames.mid(0, lines), DecodeSession::Mode232));
    }
}

// At the original pace the records follow their time stamps, a long gap
// shortened to the longest gap; a pause holds the replay back by as long as
// it lasted. The lines are those of a replay as fast as possible.
void TestReplay::originalPace()
{
    QList<QByteArray> frames;
    for (quint32 i = 0; i < 5; ++i)
        frames << busData(100 * i, 100 * i + 2, 0, 3, QByteArray(1, char('A' + i)));
    const QList<qint64> times{T0, T0 + 500000, T0 + 1500000, T0 + 1500000, T0 + 100000000};
    QTemporaryDir keep;
    const QString capture = writeCapture(keep.filePath("paced.pcap"), frames, times);
    TestWindow w;
    w->settings->comboBoxMode->setCurrentIndex(DecodeSession::Mode232);
    qint64 now = 5000000;
    w->replayControl->replay()->setClock([&now] { return now; });
    w->replayControl->paceAction()->setChecked(true);
    const auto records = [&w] { return w->replayControl->replay()->counts().records; };
    const auto at = [&](qint64 ms) {
        now += ms * 1000;
        w->replayControl->replay()->wake();
        return records();
    };
    w.openName = capture;
    w->replayControl->openAction()->trigger();
    QCOMPARE(w->statusBar()->currentMessage(), QString("Replaying paced.pcap at the original pace"));
    QTRY_COMPARE(records(), 1);
    QCOMPARE(at(499), 1);
    QCOMPARE(at(1), 2);
    w->replayControl->pauseAction()->trigger();
    QVERIFY(w->replayControl->label()->text().contains("paused"));
    QCOMPARE(at(10000), 2);
    w->replayControl->pauseAction()->trigger();
    QCOMPARE(at(999), 2);
    QCOMPARE(at(1), 4); // two records of one moment
    QCOMPARE(at(1999), 4);
    QCOMPARE(at(1), 5); // 98.5 s of silence shortened to 2 s
    QTRY_VERIFY(!w->replayControl->replay()->isRunning());
    QTRY_COMPARE(logText(w), decodedText(frames, DecodeSession::Mode232));

    w->replayControl->paceAction()->setChecked(false);
    const QString paced = logText(w);
    QVERIFY(replayed(w, capture));
    QTRY_COMPARE(logText(w), paced);
}

// A million records that are no frames: a turn skips a share of them and
// counts them against its budget (here none: one share a turn), and the
// progress moves on; the frame behind them is replayed.
void TestReplay::skippedRecordsCountAgainstTheTurn()
{
    const QByteArray frame = busData(100, 102, 0, 3, QByteArray("AB"));
    QTemporaryDir keep;
    const QString path = zeroRecordsCapture(keep.filePath("zeros.pcap"), 1000000, {frame});
    QVERIFY(!path.isEmpty());
    FakeHost host;
    DecodeSession session(&host);
    session.setMode(DecodeSession::Mode232);
    CaptureReplay replay;
    replay.setTurnBudgetMs(0);
    QSignalSpy finished(&replay, &CaptureReplay::finished);
    QVERIFY(replay.start(path, &session));
    replay.wake();
    QVERIFY(replay.isRunning());
    QCOMPARE(replay.counts().records, 0);
    const double first = replay.progress();
    QVERIFY2(first > 0 && first < 0.01, qPrintable(QString::number(first)));
    replay.wake();
    QVERIFY(replay.progress() > first);
    replay.setTurnBudgetMs(CaptureReplay::DefaultTurnBudgetMs);
    QVERIFY(finished.wait(20000));
    const auto result = finished.at(0).at(0).value<CaptureReplay::Result>();
    QCOMPARE(result.outcome, CaptureReplay::Outcome::End);
    QCOMPARE(result.counts.records, 1);
    QCOMPARE(result.skipped, QString("%1: 1000000 records skipped that are not whole adapter frames "
                                     "(the first is record 1 at byte offset 24)").arg(path));
    QCOMPARE(host.lines.size(), 1);
}

void TestReplay::busModeLooksAtTheFirstRecords_data()
{
    QTest::addColumn<int>("zeroRecords"); // records that are no frames, before the frames
    QTest::addColumn<int>("mode");
    QTest::newRow("frames first") << 0 << int(DecodeSession::Mode232);
    QTest::newRow("behind 100 damaged records") << 100 << int(DecodeSession::Mode232);
    QTest::newRow("behind a million damaged records") << 1000000 << -1;
}

// The mode of a capture is looked for among its first records, skipped ones
// counted: a file of millions of damaged records keeps the window waiting
// no longer than one of good ones.
void TestReplay::busModeLooksAtTheFirstRecords()
{
    QFETCH(int, zeroRecords);
    QFETCH(int, mode);
    QTemporaryDir keep;
    const QString path = zeroRecordsCapture(keep.filePath("zeros.pcap"), zeroRecords,
                                            {busData(100, 102, 0, 3, QByteArray("AB"))});
    QVERIFY(!path.isEmpty());
    QCOMPARE(CaptureReplay::busMode(path), mode);
}

void TestReplay::openCaptureOfNoCaptureFile_data()
{
    QTest::addColumn<QString>("kind"); // "device", "fifo" or "sparse"
    QTest::newRow("/dev/zero") << "device";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("2 GB of zeros behind a file header") << "sparse";
}

// Open Capture refuses a device or a FIFO at once, reading nothing; a
// sparse capture of a hundred million damaged records replays turn by turn
// and stops when asked, telling what it skipped.
void TestReplay::openCaptureOfNoCaptureFile()
{
    QFETCH(QString, kind);
    QTemporaryDir keep;
    QString path = keep.filePath("zeros.pcap");
    if (kind == "device")
        path = "/dev/zero";
    else if (kind == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(!zeroRecordsCapture(path, (qint64(2) << 30) / 16).isEmpty());
    TestWindow w;
    QSignalSpy turns(w->replayControl->replay(), &CaptureReplay::progressed);
    w.openName = path;
    w->replayControl->openAction()->trigger();
    if (kind != "sparse") {
        QVERIFY(!w->replayControl->replay()->isRunning());
        QCOMPARE(w->statusBar()->currentMessage(),
                 QString("Cannot replay: %1 is not a regular file: captures are replayed from files, not from "
                         "devices or pipes").arg(path));
        QCOMPARE(questionsAsked(w), 0);
        return;
    }
    while (turns.size() < 3)
        QVERIFY(turns.wait(5000));
    QVERIFY(w->replayControl->replay()->isRunning());
    QVERIFY(w->replayControl->replay()->progress() > 0);
    w->replayControl->openAction()->trigger();
    QVERIFY(!w->replayControl->replay()->isRunning());
    const QString end = w->statusBar()->currentMessage();
    const QRegularExpression expected(
        QString("^Replay of zeros.pcap stopped after 0 frames; %1: \\d+ records skipped that are not whole adapter "
                "frames \\(the first is record 1 at byte offset 24\\)$").arg(QRegularExpression::escape(path)));
    QVERIFY2(expected.match(end).hasMatch(), qPrintable(end));
}

QTEST_MAIN(TestReplay)
#include "tst_replay.moc"
