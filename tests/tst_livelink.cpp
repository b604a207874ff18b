// The live link as the window and tallyvue-decode --port both run it: fed
// the same box traffic with the link's faults, they show the same lines,
// record the same frames and count the same; and the link's own reports.
#include "base/apppaths.h"
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/capturerecorder.h"
#include "link/comm.h"
#include "link/linksession.h"
#include "link/readnotifier.h"
#include "mdb/vendlog.h"
#include "session/capturedecoder.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "session/lineprinter.h"
#include "session/tableprinter.h"
#include "settings/settings.h"
#include "sim/faults.h"
#include "sim/simmodes.h"
#include "support/captureread.h"
#include "support/debuglog.h"
#include "support/livetool.h"
#include "support/pty.h"
#include "support/ptyconnect.h"
#include "support/testwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>
#include <vector>

using namespace AdapterFrame;

namespace {
// MDB has no bus rates: the tool sends the index -1 (0xFF), the window the
// index its speed list shows (the serial rates until a mode is chosen).
const QByteArray toolModeSet = Comm::modeSetFrame(0, -1);

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A link on a pty of its own, its recording off; connect() reads the
// mode-set it sends first.
struct PtyLink
{
    explicit PtyLink(int coalesceMs = LinkSession::ReadCoalesceMs) : link(&port)
    {
        port.setPortName(pty.slavePath());
        link.recorder()->setEnabled(false);
        link.readCoalesce()->setInterval(coalesceMs);
    }
    bool connect() { return link.connectPort() && pty.readAtLeast(10) == Comm::modeSetFrame(0, -1); }

    TestPty pty;
    QSerialPort port;
    LinkSession link;
};

// The window and the tool each on a pty of their own, reached through a
// symbolic link as tallyvue-boxsim --link makes it, so that a replugged box
// is found at the same path. What the test writes goes to both.
class TwinBoxes
{
public:
    QString windowPath() const { return m_dir.filePath("window-box"); }
    QString toolPath() const { return m_dir.filePath("tool-box"); }

    bool plug()
    {
        m_window = std::make_unique<TestPty>();
        m_tool = std::make_unique<TestPty>();
        return m_window->isOpen() && m_tool->isOpen() && QFile::link(m_window->slavePath(), windowPath())
            && QFile::link(m_tool->slavePath(), toolPath());
    }
    // Unplugged, the device goes away with the box.
    void unplug()
    {
        QFile::remove(windowPath());
        QFile::remove(toolPath());
        m_window->hangUp();
        m_tool->hangUp();
        m_gone.push_back(std::move(m_window));
        m_gone.push_back(std::move(m_tool));
    }
    bool write(const QByteArray &bytes) { return m_window->write(bytes) && m_tool->write(bytes); }
    // The next bytes the window and the tool send to their boxes are these.
    bool bothSend(const QByteArray &bytes, int timeoutMs = 5000) { return bothSend(bytes, bytes, timeoutMs); }
    bool bothSend(const QByteArray &window, const QByteArray &tool, int timeoutMs = 5000)
    {
        const QByteArray fromWindow = m_window->readAtLeast(int(window.size()), timeoutMs);
        const QByteArray fromTool = m_tool->readAtLeast(int(tool.size()), timeoutMs);
        if (fromWindow == window && fromTool == tool)
            return true;
        qWarning() << "window sent" << fromWindow.toHex(' ') << "tool sent" << fromTool.toHex(' ');
        return false;
    }
    // Everything written so far has been read by both: the heartbeat behind
    // it is answered on both.
    bool sync() { return write(build(0x04)) && bothSend(Comm::heartFrame()); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestPty> m_window;
    std::unique_ptr<TestPty> m_tool;
    std::vector<std::unique_ptr<TestPty>> m_gone; // kept until the links have seen them go
};

// The frames of all captures, in the order of their names (the order they were begun).
QList<QByteArray> framesInFolder(const QString &folder)
{
    QList<QByteArray> frames;
    for (const QString &name : QDir(folder).entryList({"Capture_*.pcap"}, QDir::Files, QDir::Name))
        frames += readCapture(QDir(folder).filePath(name)).frames;
    return frames;
}

// The captures of a folder, in the order they were begun.
QStringList capturesIn(const QString &folder)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({"Capture_*.pcap"}, QDir::Files, QDir::Name))
        paths << QDir(folder).filePath(name);
    return paths;
}

// What tallyvue-decode --mode MDB makes of captures: the text, and the events as JSON lines.
struct Decoded
{
    QString text;
    QString events;
    QString vends;
};
Decoded decodeCaptures(const QStringList &paths)
{
    std::FILE *file = std::tmpfile();
    Decoded out;
    {
        LinePrinter printer(LinePrinter::Options(), file);
        CaptureDecoder decoder(printer, DecodeSession::ModeMdb);
        QStringList problems;
        for (const QString &path : paths)
            decoder.decodeFile(path, &problems);
        printer.flush();
        out.events = TablePrinter::events(decoder.session().events().events(), TablePrinter::Format::Jsonl);
        out.vends = TablePrinter::vends(decoder.session().vends(), TablePrinter::Format::Jsonl);
    }
    std::rewind(file);
    QFile read;
    read.open(file, QIODevice::ReadOnly);
    out.text = QString::fromUtf8(read.readAll());
    read.close();
    std::fclose(file);
    return out;
}

// The lines of the tool's --stats that tell the link's counts.
QStringList linkStats(const QString &err)
{
    QStringList lines = err.split('\n');
    const qsizetype first = lines.indexOf("link:");
    return first < 0 ? QStringList() : lines.mid(first, 6);
}
} // namespace

class TestLiveLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { DebugLog::clear(); }
    void windowAndToolAlike();
    void eventsWithTheirArrivalTime();
    void busyLinkReadOncePerInterval();
    void shortPauseKeepsNotifierResting();
    void frameCompletedWhileReadsRest();
};

void TestLiveLink::initTestCase()
{
    DebugLog::install();
    if (!QFileInfo(DecodeTool::path()).isExecutable())
        QSKIP("tallyvue-decode is not built");
}

// The simulated box's MDB traffic with noise, bad check bytes, lengths below
// 8, a raised length filled by the frames behind it, a raised length followed
// by silence, a silence past the watchdog with a header half come, and a
// hang-up with the box plugged in again: the window and the tool alike.
void TestLiveLink::windowAndToolAlike()
{
    QList<QByteArray> traffic = SimModes::cycleFrames(0, 2);
    QVERIFY(traffic.size() > 120);
    FaultPlan plan;
    plan.noiseEvery = 5;
    plan.noiseBytes = 4;
    plan.corruptCheckEvery = 7;
    FaultInjector faults(plan, 3);
    // Pieces that the pty takes whole, each followed by a heartbeat to wait on.
    const auto feed = [&](TwinBoxes &boxes, int count) {
        QByteArray piece;
        for (int i = 0; i < count && !traffic.isEmpty(); ++i) {
            piece += faults.apply(traffic.takeFirst());
            if (piece.size() > 1500 || i + 1 == count || traffic.isEmpty()) {
                if (!boxes.write(piece) || !boxes.sync())
                    return false;
                piece.clear();
            }
        }
        return true;
    };
    const auto plain = [&](int count) {
        QByteArray bytes;
        for (int i = 0; i < count && !traffic.isEmpty(); ++i)
            bytes += traffic.takeFirst();
        return bytes;
    };

    TwinBoxes boxes;
    QVERIFY(boxes.plug());
    TestWindow w;
    w->connection->link()->lostPortPoll()->setInterval(50);
    QVERIFY(PtyConnect::typePort(*w.window, boxes.windowPath()));
    w->findChild<QAction *>("actionConnect")->trigger();
    QTemporaryDir dir;
    const QString record = dir.filePath("tool.pcap");
    LiveTool tool;
    QVERIFY(tool.start({"--port", boxes.toolPath(), "--reconnect", "--record", record, "--stats"}));
    const QByteArray windowModeSet = Comm::modeSetFrame(0, w->settings->comboBoxBaud->currentIndex());
    QVERIFY(boxes.bothSend(windowModeSet, toolModeSet));

    QVERIFY(feed(boxes, 40));
    QVERIFY(boxes.write(hex("A5 5A 00 05") + plain(3) + hex("A5 5A 00 00 02") + plain(2)));
    QVERIFY(boxes.sync());
    // A raised length that the frames behind it fill.
    QVERIFY(boxes.write(FaultInjector::corruptLength(traffic.takeFirst()) + plain(60)));
    QVERIFY(boxes.sync());
    // A raised length, a few frames and a heartbeat, then silence: the
    // heartbeat is answered once the claim is given up at its deadline, long
    // before the watchdog would reopen the port.
    QVERIFY(boxes.write(FaultInjector::corruptLength(traffic.takeFirst()) + plain(4) + build(0x04)));
    QVERIFY(boxes.bothSend(Comm::heartFrame(), LinkSession::WatchdogMs / 3));
    QCOMPARE(DebugLog::count("port reconnecting:"), 0);
    QVERIFY(!tool.out.isEmpty());

    // A header half come, then silence past the watchdog: both reopen.
    QSignalSpy reopened(w->connection->link(), &LinkSession::reopened);
    QVERIFY(boxes.write(hex("A5 5A 00")));
    QVERIFY(reopened.wait(LinkSession::WatchdogMs + 2000));
    QTRY_VERIFY_WITH_TIMEOUT(tool.err.contains("reopened"), 3000);
    QVERIFY(feed(boxes, 30));

    // Unplugged and plugged in again: both come back by themselves.
    boxes.unplug();
    QTRY_VERIFY(w->connection->link()->isWaitingForPort());
    QTRY_VERIFY(tool.err.contains("waiting for it to come back"));
    QVERIFY(boxes.plug());
    QVERIFY(boxes.bothSend(windowModeSet, toolModeSet));
    QVERIFY(feed(boxes, int(traffic.size())));

    w->findChild<QAction *>("actionConnect")->trigger(); // Disconnect: the window's capture is closed
    QVERIFY(tool.interruptAndWait());
    QCOMPARE(tool.process.exitCode(), 0);

    const QString shown = w->logView()->toPlainText();
    QVERIFY(shown.count('\n') > 200);
    // The connection's turns stand as marker lines, each naming its own port.
    QCOMPARE(QString::fromUtf8(tool.out).replace(boxes.toolPath(), "BOX"),
             QString(shown).replace(boxes.windowPath(), "BOX") + "\n");
    QCOMPARE(shown.count("\n[link] "), 4); // reopened, lost, back, disconnected
    QVERIFY(shown.startsWith("[link] Connected to " + boxes.windowPath() + ": MDB\n"));
    QVERIFY(shown.contains("\n[link] Port lost ("));
    // Replayed, the window's own captures show what it showed live, and the
    // same events, those of the link included.
    const Decoded replayed = decodeCaptures(capturesIn(AppPaths::captureDir()));
    QCOMPARE(replayed.text, shown + "\n");
    QCOMPARE(replayed.events,
             TablePrinter::events(w->session->events().events(), TablePrinter::Format::Jsonl));
    QCOMPARE(replayed.vends, TablePrinter::vends(w->session->vends(), TablePrinter::Format::Jsonl));
    QVERIFY(replayed.vends.count('\n') > 3);
    QVERIFY(replayed.events.contains("\"bad-frame\"") && replayed.events.contains("\"frame-given-up\"")
            && replayed.events.contains("\"noise\"") && replayed.events.contains("\"port-back\""));
    const QList<QByteArray> recorded = framesInFolder(AppPaths::captureDir());
    QCOMPARE(QDir(AppPaths::captureDir()).entryList(QDir::Files).size(), 2); // the port back began a new one
    QCOMPARE(readCapture(record).frames, recorded);
    const FrameReceiver::Counters &counters = w->connection->link()->counters();
    QCOMPARE(qsizetype(counters.frames), recorded.size());
    QVERIFY(counters.badChecks > 0 && counters.badTrailers > 0 && counters.noiseBytes > 0);
    QCOMPARE(counters.givenUp, 1);
    QCOMPARE(linkStats(tool.err), LinkSession::countersLines(counters));
}

// Each event of the receiver reaches the link's signals with the arrival
// time of the read that brought it, or of the moment the frame was given up.
void TestLiveLink::eventsWithTheirArrivalTime()
{
    PtyLink p;
    QVERIFY(p.connect());
    TestPty &pty = p.pty;
    LinkSession &link = p.link;
    QSignalSpy bad(&link, &LinkSession::badFrame);
    QSignalSpy givenUp(&link, &LinkSession::frameGivenUp);
    QSignalSpy noise(&link, &LinkSession::noiseSkipped);
    QSignalSpy good(&link, &LinkSession::goodFrames);

    QByteArray badCheck = build(0x00);
    badCheck[5] = char(badCheck[5] ^ 0x40);
    const qint64 before = CaptureFile::nowUs();
    QVERIFY(pty.write(hex("11 22 33") + badCheck + build(0x00) + hex("A5 5A 01 00 02")));
    QTRY_COMPARE(good.size(), 1);
    const qint64 read = good[0][1].toLongLong();
    QVERIFY(read >= before && read <= CaptureFile::nowUs());
    QCOMPARE(bad.size(), 1);
    QCOMPARE(bad[0][0].toByteArray(), badCheck);
    QCOMPARE(bad[0][1].toLongLong(), read);
    QCOMPARE(noise.size(), 2);
    QCOMPARE(noise[0], QVariantList({3, read}));
    QCOMPARE(noise[1], QVariantList({7, read})); // the bad frame behind its first byte
    QVERIFY(givenUp.isEmpty());

    // Silence: the claim of 256 bytes is given up by the stall timer.
    QVERIFY(givenUp.wait(2000));
    QCOMPARE(givenUp[0][0].toInt(), 5);
    QCOMPARE(givenUp[0][1].toInt(), 256);
    QVERIFY(givenUp[0][2].toLongLong() > read);
    QTRY_COMPARE(noise.size(), 3);
    QCOMPARE(noise[2][0].toInt(), 4);
    QCOMPARE(noise[2][1], givenUp[0][2]);
    const FrameReceiver::Counters &c = link.counters();
    QCOMPARE((QList<qint64>{c.frames, c.badChecks, c.badTrailers, c.givenUp, c.givenUpBytes, c.noiseBytes}),
             (QList<qint64>{1, 1, 0, 1, 5, 14}));
    link.disconnectPort();
}

// What comes is read at once; what comes next waits in the driver until the
// coalescing interval has passed, and is then read in one go.
void TestLiveLink::busyLinkReadOncePerInterval()
{
    PtyLink p(300);
    QVERIFY(p.connect());
    TestPty &pty = p.pty;
    LinkSession &link = p.link;
    QSignalSpy reads(&link, &LinkSession::goodFrames);
    QVERIFY(pty.write(build(0x00)));
    QVERIFY(reads.wait(200)); // at once, not after the interval
    QVERIFY(link.readCoalesce()->isActive());
    QVERIFY(pty.write(build(0x00)));
    QTest::qWait(50);
    QVERIFY(pty.write(build(0x00)));
    QTRY_COMPARE(reads.size(), 2);
    QCOMPARE(reads[1][0].value<QList<QByteArray>>().size(), 2);
    // Quiet again: the next frame is read at once.
    QTRY_VERIFY(!link.readCoalesce()->isActive());
    QVERIFY(pty.write(build(0x00)));
    QVERIFY(reads.wait(200));
    link.disconnectPort();
}

// A lone burst (an idle box's heartbeat) gives the port its notifier back
// after one quiet interval. On a busy link, a pause of about an interval (a
// master's gap between polls) does not: the port is asked once more, and
// what came meanwhile is read then; two quiet intervals do.
void TestLiveLink::shortPauseKeepsNotifierResting()
{
    PtyLink p(1000);
    QVERIFY(p.connect());
    TestPty &pty = p.pty;
    LinkSession &link = p.link;
    QSocketNotifier *notifier = readNotifierOf(&p.port, Qt::FindDirectChildrenOnly);
    QVERIFY(notifier);
    QSignalSpy reads(&link, &LinkSession::goodFrames);
    QSignalSpy ticks(link.readCoalesce(), &QTimer::timeout);
    QVERIFY(pty.write(build(0x00)));
    QVERIFY(reads.wait(500)); // at once
    QVERIFY(ticks.wait(2000));
    QVERIFY(!link.readCoalesce()->isActive()); // a lone burst
    QVERIFY(notifier->isEnabled());
    // Busy: a frame at once, one more read at the interval's end.
    QVERIFY(pty.write(build(0x00)));
    QVERIFY(reads.wait(500));
    QVERIFY(pty.write(build(0x00)));
    QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 3, 2000);
    QVERIFY(ticks.wait(2000)); // an interval without a byte
    QCOMPARE(ticks.size(), 3);
    QVERIFY(link.readCoalesce()->isActive());
    QVERIFY(!notifier->isEnabled());
    QVERIFY(pty.write(build(0x00)));
    QTest::qWait(100);
    QCOMPARE(reads.size(), 3); // waits in the driver
    QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 4, 2000);
    QCOMPARE(ticks.size(), 4);
    // Quiet for two intervals: the notifier is back, and a frame is read at once.
    QTRY_VERIFY_WITH_TIMEOUT(!link.readCoalesce()->isActive(), 4000);
    QCOMPARE(ticks.size(), 6);
    QVERIFY(notifier->isEnabled());
    QVERIFY(pty.write(build(0x00)));
    QVERIFY(reads.wait(500));
    link.disconnectPort();
}

// A frame whose last bytes come while the reads rest is not given up at its
// deadline: those bytes came in time, and are read before anything is given
// up.
void TestLiveLink::frameCompletedWhileReadsRest()
{
    PtyLink p(4000);
    QVERIFY(p.connect());
    TestPty &pty = p.pty;
    LinkSession &link = p.link;
    QSignalSpy good(&link, &LinkSession::goodFrames);
    QSignalSpy givenUp(&link, &LinkSession::frameGivenUp);
    // Its missing bytes' time on the link plus the margin: about 0.3 s.
    const QByteArray frame = build(0x00, QByteArray(2000, '\x11'));
    QVERIFY(pty.write(frame.left(8))); // read at once: the deadline runs from here
    QTRY_VERIFY(link.rxStallTimer()->isActive());
    QVERIFY(link.readCoalesce()->isActive());
    QVERIFY(pty.write(frame.mid(8))); // waits in the driver
    QVERIFY(good.wait(1500)); // at the deadline, not after the interval
    QCOMPARE(good[0][0].value<QList<QByteArray>>(), QList<QByteArray>{frame});
    QCOMPARE(givenUp.size(), 0);
    link.disconnectPort();
}

QTEST_MAIN(TestLiveLink)
#include "tst_livelink.moc"
