// The adapter box on a serial server across the network: Debian's ser2net
// (and tallyvue-boxsim's own server) on loopback in front of the box's pty,
// reached raw (tcp://) or over Telnet with the COM port control option
// (rfc2217://), by the window and by tallyvue-decode --port alike.
#include "base/apppaths.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/capturerecorder.h"
#include "link/comm.h"
#include "link/linksession.h"
#include "link/remoteport.h"
#include "settings/settings.h"
#include "sim/faults.h"
#include "sim/serialserver.h"
#include "sim/simbox.h"
#include "sim/simmodes.h"
#include "support/captureread.h"
#include "support/debuglog.h"
#include "support/livetool.h"
#include "support/pty.h"
#include "support/ptyconnect.h"
#include "support/ser2net.h"
#include "support/testwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace AdapterFrame;

namespace {
const QByteArray toolModeSet = Comm::modeSetFrame(0, -1); // MDB, index -1: an 0xFF to escape

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray windowModeSet(TestWindow &w)
{
    return Comm::modeSetFrame(w->settings->comboBoxMode->currentIndex(), w->settings->comboBoxBaud->currentIndex());
}

// The lines, with the port's name in the connection's marker lines made
// one: each of the window and the tools names its own port.
QString samePort(QString lines)
{
    static const QRegularExpression connected(QStringLiteral("^\\[link\\] Connected to .*: "),
                                              QRegularExpression::MultilineOption);
    return lines.replace(connected, QStringLiteral("[link] Connected to PORT: "));
}
QString samePort(const QByteArray &lines) { return samePort(QString::fromUtf8(lines)); }

QString logText(TestWindow &w)
{
    return w->logView()->toPlainText();
}

QString status(TestWindow &w)
{
    return w->statusBar()->currentMessage();
}

// Several boxes, each on a pty of its own, all sent the same bytes.
class Boxes
{
public:
    explicit Boxes(int count)
    {
        for (int i = 0; i < count; ++i)
            m_ptys.push_back(std::make_unique<TestPty>());
    }
    TestPty &operator[](int i) { return *m_ptys[size_t(i)]; }
    bool write(const QByteArray &bytes)
    {
        for (auto &pty : m_ptys) {
            if (!pty->write(bytes))
                return false;
        }
        return true;
    }
    // The next bytes each box hears are these.
    bool hear(const QList<QByteArray> &expected, int timeoutMs = 5000)
    {
        bool all = true;
        for (size_t i = 0; i < m_ptys.size(); ++i) {
            const QByteArray got = m_ptys[i]->readAtLeast(int(expected[qsizetype(i)].size()), timeoutMs);
            if (got != expected[qsizetype(i)]) {
                qWarning() << "box" << i << "heard" << got.toHex(' ') << "not" << expected[qsizetype(i)].toHex(' ');
                all = false;
            }
        }
        return all;
    }
    // Everything written so far has been read: the heartbeat behind it is
    // answered by every one.
    bool sync()
    {
        return write(build(SimBox::HeartbeatType))
            && hear(QList<QByteArray>(qsizetype(m_ptys.size()), Comm::heartFrame()));
    }

private:
    std::vector<std::unique_ptr<TestPty>> m_ptys;
};

// The traffic of the tests: the simulated box's MDB cycle with noise and bad
// check bytes, and frames and noise full of 0xFF (IAC of Telnet).
QList<QByteArray> trafficPieces()
{
    QList<QByteArray> frames = SimModes::cycleFrames(0, 1);
    frames.insert(3, busData(0xFFFFFFFF, 0xFFFFFFFF, 1, 0, hex("FF 00 FF 01 FF 00")));
    frames.insert(9, busData(0x00FF00FF, 0xFF00FF00, 0, 3, QByteArray(40, '\xFF')));
    FaultPlan plan;
    plan.noiseEvery = 6;
    plan.noiseBytes = 3;
    plan.corruptCheckEvery = 9;
    FaultInjector faults(plan, 7);
    QList<QByteArray> pieces;
    QByteArray piece;
    for (const QByteArray &frame : std::as_const(frames)) {
        piece += faults.apply(frame);
        if (pieces.size() % 4 == 1)
            piece += hex("FF FF FF FD 2C FF FA");
        if (piece.size() > 1200) {
            pieces << piece;
            piece.clear();
        }
    }
    pieces << piece;
    return pieces;
}

// The frames of all captures, in the order of their names (the order they were begun).
QList<QByteArray> framesInFolder(const QString &folder)
{
    QList<QByteArray> frames;
    for (const QString &name : QDir(folder).entryList({"Capture_*.pcap"}, QDir::Files, QDir::Name))
        frames += readCapture(QDir(folder).filePath(name)).frames;
    return frames;
}

// The termios of a device as another program would find it.
bool lineOf(const QString &device, termios &line)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::tcgetattr(fd, &line) == 0;
    ::close(fd);
    return ok;
}

// The serial servers a test runs: ser2net, or the simulated box's own.
class Servers
{
public:
    explicit Servers(bool useSer2Net) : m_ser2net(useSer2Net) {}
    QString add(const QString &device, bool rfc2217)
    {
        if (m_ser2net)
            return m_debian.add(device, rfc2217);
        SerialServer::Config config;
        config.rfc2217 = rfc2217;
        m_own.push_back(std::make_unique<SerialServer>(config));
        m_own.back()->setDevice(device);
        return m_own.back()->listen() ? m_own.back()->url() : QString();
    }
    bool start() { return !m_ser2net || m_debian.start(); }

private:
    bool m_ser2net;
    Ser2Net m_debian;
    std::vector<std::unique_ptr<SerialServer>> m_own;
};
} // namespace

class TestRemotePort : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { DebugLog::clear(); }
    void sameAsTheLocalPort_data();
    void sameAsTheLocalPort();
    void baudNegotiation_data();
    void baudNegotiation();
    void connectFailures_data();
    void connectFailures();
    void toolCannotConnect();
    void serverStoppedAndRestarted();
    void halfOpenLinkFoundByTheWatchdog();
    void restsBetweenReads_data();
    void restsBetweenReads();
    void frozenRawServerTriedAgain();
    void upgradeThroughRfc2217();
    void portBoxTakesAnAddress();
};

void TestRemotePort::initTestCase()
{
    DebugLog::install();
    // The remote path is tested against the serial server users run: its
    // absence is a fault of the test machine, never a reason to skip.
    QVERIFY2(!Ser2Net::program().isEmpty(),
             "ser2net is not installed: scripts/setup-deps.sh --for-tests installs it");
    QVERIFY2(QFileInfo(DecodeTool::path()).isExecutable(), "tallyvue-decode is not built");
}

void TestRemotePort::sameAsTheLocalPort_data()
{
    QTest::addColumn<bool>("ser2net");
    QTest::addColumn<bool>("rfc2217");
    QTest::newRow("ser2net, raw") << true << false;
    QTest::newRow("ser2net, RFC 2217") << true << true;
    QTest::newRow("boxsim's server, raw") << false << false;
    QTest::newRow("boxsim's server, RFC 2217") << false << true;
}

// The window and the tool on a remote port show the lines and record the
// frames that the tool shows and records on a local port fed the same
// bytes; what the window recorded replays to the same lines.
void TestRemotePort::sameAsTheLocalPort()
{
    QFETCH(bool, ser2net);
    QFETCH(bool, rfc2217);
    Boxes boxes(3); // the tool's local port, the window's remote one, the tool's remote one
    Servers servers(ser2net);
    const QString windowUrl = servers.add(boxes[1].slavePath(), rfc2217);
    const QString toolUrl = servers.add(boxes[2].slavePath(), rfc2217);
    QVERIFY(servers.start());

    TestWindow w;
    QVERIFY(PtyConnect::typePort(*w.window, windowUrl));
    w->findChild<QAction *>("actionConnect")->trigger();
    QTemporaryDir dir;
    LiveTool local;
    LiveTool remote;
    QVERIFY(local.start({"--port", boxes[0].slavePath(), "--record", dir.filePath("local.pcap"), "--stats"}));
    QVERIFY(remote.start({"--port", toolUrl, "--record", dir.filePath("remote.pcap"), "--stats"}));
    QVERIFY(boxes.hear({toolModeSet, windowModeSet(w), toolModeSet}));
    QCOMPARE(status(w), windowUrl + " openned");

    for (const QByteArray &piece : trafficPieces()) {
        QVERIFY(boxes.write(piece));
        QVERIFY(boxes.sync());
    }
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(status(w), windowUrl + " closed");
    QVERIFY(local.interruptAndWait());
    QVERIFY(remote.interruptAndWait());
    QCOMPARE(remote.process.exitCode(), 0);

    const QString shown = logText(w);
    QVERIFY(shown.count('\n') > 100);
    QCOMPARE(samePort(local.out), samePort(shown + "\n"));
    QCOMPARE(samePort(remote.out), samePort(local.out));
    QCOMPARE(remote.err.mid(remote.err.indexOf("link:")), local.err.mid(local.err.indexOf("link:")));
    const QList<QByteArray> recorded = readCapture(dir.filePath("local.pcap")).frames;
    QVERIFY(recorded.size() > 50);
    QCOMPARE(framesInFolder(AppPaths::captureDir()), recorded);
    QCOMPARE(readCapture(dir.filePath("remote.pcap")).frames, recorded);
    const QStringList captures = QDir(AppPaths::captureDir()).entryList({"Capture_*.pcap"});
    QCOMPARE(captures.size(), 1);
    const QString capture = QDir(AppPaths::captureDir()).filePath(captures[0]);
    const DecodeTool::Run replay = DecodeTool::run({"--mode", "MDB", capture});
    QCOMPARE(QString::fromUtf8(replay.out), shown + "\n");
}

void TestRemotePort::baudNegotiation_data()
{
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<int>("speed"); // of the line after the connection stands
    QTest::newRow("RFC 2217: set to the link's 115200") << true << int(B115200);
    QTest::newRow("raw: the server's own setting") << false << int(B9600);
}

// ser2net opens the device at 9600 bit/s; over RFC 2217 the link sets it to
// 115200 8N1 without flow control, and ser2net says so before the link opens.
void TestRemotePort::baudNegotiation()
{
    QFETCH(bool, rfc2217);
    QFETCH(int, speed);
    TestPty pty;
    Ser2Net server;
    const QString url = server.add(pty.slavePath(), rfc2217, "9600e72");
    QVERIFY(server.start());
    QSerialPort port;
    port.setPortName(url);
    LinkSession link(&port);
    link.recorder()->setEnabled(false);
    QSignalSpy opened(&link, &LinkSession::opened);
    QVERIFY(link.connectPort());
    QVERIFY(link.isConnecting());
    QVERIFY(!link.isOpen());
    QVERIFY(opened.wait(5000));
    QCOMPARE(pty.readAtLeast(int(toolModeSet.size())), toolModeSet);
    termios line {};
    QVERIFY(lineOf(pty.slavePath(), line));
    QCOMPARE(int(cfgetospeed(&line)), speed);
    QCOMPARE(int(cfgetispeed(&line)), speed);
    // (A pty keeps 8 data bits without parity whatever it is told; its
    // stop bits and flow control it keeps as set.)
    QCOMPARE(bool(line.c_cflag & CSTOPB), !rfc2217); // 2 as ser2net was told, or 1 as the link set
    if (rfc2217) {
        QVERIFY(!(line.c_cflag & CRTSCTS));
        QVERIFY(!(line.c_iflag & (IXON | IXOFF)));
    }
    link.disconnectPort();
}

void TestRemotePort::connectFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // how it begins
    QTest::newRow("nobody listens") << "refused" << "connection refused";
    // ser2net takes the connection, says what is wrong and closes it.
    const QString noDevice = "connection closed by the server; it said \"Device open failure";
    QTest::newRow("ser2net without its device, raw") << "no device raw" << noDevice;
    QTest::newRow("ser2net without its device, RFC 2217") << "no device rfc2217" << noDevice;
    QTest::newRow("the server keeps 9600 bit/s")
        << "9600" << "the server set the line to 9600 bit/s, not 115200";
    QTest::newRow("the server never answers")
        << "silent" << "no answer to the line settings within 0.3 s";
    QTest::newRow("no port in the address")
        << "tcp://127.0.0.1" << "tcp://127.0.0.1 is no address of the form tcp://HOST:PORT";
}

// A remote port that cannot be connected at Connect: the window says why,
// stays closed and waits for nothing; it never stopped answering meanwhile.
void TestRemotePort::connectFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestPty pty;
    QTcpServer silent;
    SerialServer::Config keeping;
    keeping.rfc2217 = true;
    keeping.keepBaud = 9600;
    SerialServer stubborn(keeping);
    Ser2Net server;
    QTemporaryDir dir;
    QString url = kind;
    if (kind == "refused") {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
        silent.close();
    } else if (kind == "9600") {
        stubborn.setDevice(pty.slavePath());
        QVERIFY(stubborn.listen());
        url = stubborn.url();
    } else if (kind.startsWith("no device")) {
        url = server.add(dir.filePath("unplugged"), kind.endsWith("rfc2217"));
        QVERIFY(server.start());
    } else if (kind == "silent") {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
    }
    TestWindow w;
    w->connection->link()->remotePort()->connectTimer()->setInterval(300);
    QVERIFY(PtyConnect::typePort(*w.window, url));
    QSignalSpy failed(w->connection->link(), &LinkSession::openFailed);
    const QString closedText = w->findChild<QAction *>("actionConnect")->text();
    w->findChild<QAction *>("actionConnect")->trigger();
    if (kind.startsWith("tcp:")) {
        QVERIFY(!w->connection->link()->isConnecting());
    } else {
        QVERIFY(w->connection->link()->isConnecting());
        QCOMPARE(status(w), "connecting to " + url);
        int ticks = 0; // the event loop runs while the connection is made
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(10);
        QVERIFY(failed.wait(5000));
        QVERIFY(kind != "silent" || ticks >= 10);
        QVERIFY2(failed[0][0].toString().startsWith(reason), qPrintable(failed[0][0].toString()));
    }
    QVERIFY2(status(w).startsWith("open " + url + " failed (" + reason), qPrintable(status(w)));
    QVERIFY(!w->connection->link()->isOpen());
    QVERIFY(!w->connection->link()->isConnecting());
    QVERIFY(!w->connection->link()->isWaitingForPort());
    QCOMPARE(w->findChild<QAction *>("actionConnect")->text(), closedText);
    QVERIFY(w->findChild<QAction *>("actionConfig")->isEnabled());
}

void TestRemotePort::toolCannotConnect()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    const DecodeTool::Run run = DecodeTool::run({"--port", url, "--reconnect"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, "tallyvue-decode: cannot open " + url + ": connection refused\n");
}

// ser2net stopped and started again mid-session: the window (over RFC 2217)
// and the tool (raw) report a lost port, look for it once a second (the
// window faster here), and carry on when it is back, the window in a new
// capture: every frame before the stop and after the return is shown and
// recorded.
void TestRemotePort::serverStoppedAndRestarted()
{
    Boxes boxes(2);
    Ser2Net server;
    const QString windowUrl = server.add(boxes[0].slavePath(), true);
    const QString toolUrl = server.add(boxes[1].slavePath(), false);
    QVERIFY(server.start());
    TestWindow w;
    w->connection->link()->lostPortPoll()->setInterval(50);
    QVERIFY(PtyConnect::typePort(*w.window, windowUrl));
    w->findChild<QAction *>("actionConnect")->trigger();
    QTemporaryDir dir;
    const QString record = dir.filePath("tool.pcap");
    LiveTool tool;
    QVERIFY(tool.start({"--port", toolUrl, "--reconnect", "--record", record}));
    QVERIFY(boxes.hear({windowModeSet(w), toolModeSet}));

    QList<QByteArray> frames = SimModes::cycleFrames(0, 1);
    QList<QByteArray> sent;
    const auto send = [&](int count) {
        QByteArray piece;
        for (int i = 0; i < count && !frames.isEmpty(); ++i)
            piece += frames.takeFirst();
        if (!boxes.write(piece) || !boxes.sync())
            return false;
        QList<QByteArray> in = FrameReceiver().feed(piece + build(SimBox::HeartbeatType));
        sent += in;
        return true;
    };
    QVERIFY(send(60));
    const QString first = w->connection->link()->recorder()->currentFile();

    QVERIFY(server.stop());
    QTRY_VERIFY(w->connection->link()->isWaitingForPort());
    QCOMPARE(status(w), windowUrl + " lost (connection closed by the server), waiting for it to come back");
    QVERIFY(w->connection->link()->recorder()->currentFile().isEmpty());
    QTRY_VERIFY(tool.err.contains(toolUrl + " lost (connection closed by the server), waiting for it to come back"));
    QTRY_VERIFY(DebugLog::count("port not connected: " + windowUrl + " connection refused") >= 3);

    QVERIFY(server.start());
    QVERIFY(boxes.hear({windowModeSet(w), toolModeSet}, 10000));
    QCOMPARE(status(w), windowUrl + " back, reconnected");
    QTRY_VERIFY(tool.err.contains(toolUrl + " back"));
    QVERIFY(send(int(frames.size())));
    const QString second = w->connection->link()->recorder()->currentFile();
    QVERIFY(!second.isEmpty() && second != first);

    w->findChild<QAction *>("actionConnect")->trigger();
    QVERIFY(tool.interruptAndWait());
    QCOMPARE(tool.process.exitCode(), 0);
    QCOMPARE(samePort(tool.out), samePort(logText(w) + "\n"));
    QCOMPARE(framesInFolder(AppPaths::captureDir()), sent);
    QCOMPARE(QDir(AppPaths::captureDir()).entryList({"Capture_*.pcap"}).size(), 2);
    QCOMPARE(readCapture(record).frames, sent);
}

// ser2net frozen: the connection stands but nothing comes. The watchdog
// finds the silence, a new connection gets no answer to its line settings,
// and the port is lost with both reasons; thawed, the server takes the
// connection that looks for the port, and the link is back.
void TestRemotePort::halfOpenLinkFoundByTheWatchdog()
{
    TestPty pty;
    Ser2Net server;
    const QString url = server.add(pty.slavePath(), true);
    QVERIFY(server.start());
    TestWindow w;
    w->connection->link()->linkWatchdog()->setInterval(400);
    w->connection->link()->remotePort()->connectTimer()->setInterval(400);
    w->connection->link()->lostPortPoll()->setInterval(50);
    QVERIFY(PtyConnect::typePort(*w.window, url));
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(pty.readAtLeast(10), windowModeSet(w));
    QVERIFY(pty.write(build(SimBox::HeartbeatType)));
    QCOMPARE(pty.readAtLeast(8), Comm::heartFrame());

    server.pause();
    QSignalSpy lost(w->connection->link(), &LinkSession::portLost);
    QVERIFY(lost.wait(5000));
    const QString reason = "no answer for 0.4 s, and no answer to the line settings within 0.4 s";
    QCOMPARE(lost[0][0].toString(), reason);
    QCOMPARE(status(w), url + " lost (" + reason + "), waiting for it to come back");
    QVERIFY(w->connection->link()->isWaitingForPort());

    server.resume();
    QCOMPARE(pty.readAtLeast(10, 10000), windowModeSet(w));
    QTRY_COMPARE(status(w), url + " back, reconnected");
    QVERIFY(pty.write(build(SimBox::HeartbeatType)));
    QCOMPARE(pty.readAtLeast(8), Comm::heartFrame());
}

void TestRemotePort::restsBetweenReads_data()
{
    QTest::addColumn<bool>("rfc2217");
    QTest::newRow("raw") << false;
    QTest::newRow("RFC 2217") << true;
}

// Between its reads the link rests on a remote port as on a local one: what
// comes meanwhile wakes nothing, and is read in one go once the interval has
// passed.
void TestRemotePort::restsBetweenReads()
{
    QFETCH(bool, rfc2217);
    TestPty pty;
    Ser2Net server;
    const QString url = server.add(pty.slavePath(), rfc2217);
    QVERIFY(server.start());
    TestWindow w;
    LinkSession *link = w->connection->link();
    QVERIFY(PtyConnect::typePort(*w.window, url));
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(pty.readAtLeast(10), windowModeSet(w));
    link->readCoalesce()->setInterval(1000);
    QSignalSpy frames(link, &LinkSession::goodFrames);
    QVERIFY(pty.write(build(SimBox::HeartbeatType)));
    QVERIFY(frames.wait(2000)); // at once
    QVERIFY(link->readCoalesce()->isActive());
    QSignalSpy woken(link->remotePort(), &QIODevice::readyRead);
    QVERIFY(pty.write(build(SimBox::HeartbeatType)));
    QVERIFY(pty.write(build(SimBox::HeartbeatType)));
    QVERIFY(frames.wait(3000));
    QCOMPARE(frames[1][0].value<QList<QByteArray>>().size(), 2);
    QCOMPARE(woken.size(), 0);
}

// A raw connection to a frozen ser2net stands (the system takes it), but
// nothing comes through: the watchdog tries again after every silence, until
// the server passes the box's bytes on again.
void TestRemotePort::frozenRawServerTriedAgain()
{
    TestPty pty;
    Ser2Net server;
    const QString url = server.add(pty.slavePath(), false);
    QVERIFY(server.start());
    TestWindow w;
    w->connection->link()->linkWatchdog()->setInterval(300);
    QVERIFY(PtyConnect::typePort(*w.window, url));
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(pty.readAtLeast(10), windowModeSet(w));
    QVERIFY(pty.write(build(SimBox::HeartbeatType)));
    QCOMPARE(pty.readAtLeast(8), Comm::heartFrame());

    server.pause();
    QSignalSpy reopened(w->connection->link(), &LinkSession::reopened);
    QSignalSpy lost(w->connection->link(), &LinkSession::portLost);
    QTRY_VERIFY_WITH_TIMEOUT(reopened.size() >= 3, 5000);
    QVERIFY(lost.isEmpty());
    server.resume();
    // The box's heartbeats go on; once one passes, it is answered. On a
    // slow machine the one written before may pass as well, and be answered
    // too: the answer is one heartbeat or more, and nothing else.
    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    while (answer.isEmpty() && timer.elapsed() < 10000) {
        QVERIFY(pty.write(build(SimBox::HeartbeatType)));
        answer = pty.readAtLeast(8, 250);
    }
    const QByteArray heart = Comm::heartFrame();
    QVERIFY(!answer.isEmpty());
    QCOMPARE(answer, heart.repeated(answer.size() / heart.size()));
    QVERIFY(w->connection->link()->isOpen());
}

// The box asks for an upgrade through ser2net: the window boots it, the
// connection is made anew while the box restarts into its loader, the
// packets (full of 0xFF) reach the loader whole, and the box gets its mode
// again after.
void TestRemotePort::upgradeThroughRfc2217()
{
    SimBoxConfig config;
    config.heartbeatMs = 200;
    SimBox box(config);
    QVERIFY(box.open());
    Ser2Net server;
    const QString url = server.add(box.portName(), true);
    QVERIFY(server.start());
    TestWindow w;
    QByteArray image;
    for (int i = 0; i < 2 * 768 + 464; ++i)
        image.append(char((i * 7 + 3) & 0xFF));
    const QByteArray ini =
        QByteArray("UP") + hex("0001 0300 0003") + QByteArray(4, '\0') + "2.0.1" + QByteArray(1, '\0');
    QVERIFY(QDir().mkpath(AppPaths::firmwareDir()));
    for (const auto &[name, content] : {std::pair {"/INI_2.0.1.bin", ini}, std::pair {"/DAT_2.0.1.bin", image}}) {
        QFile file(AppPaths::firmwareDir() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(PtyConnect::typePort(*w.window, url));
    w->findChild<QAction *>("actionConnect")->trigger();
    QTRY_COMPARE(w->boxFirmwareVersion, QString("SIM_1.0.0"));
    QTRY_VERIFY(logText(w).contains("POLL"));
    QSignalSpy entered(&box, &SimBox::loaderEntered);
    QSignalSpy left(&box, &SimBox::loaderLeft);

    box.requestUpgrade();
    QTRY_COMPARE(entered.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(left.size(), 1, 30000);
    QCOMPARE(box.lastLoaderResult(), image);
    QVERIFY(DebugLog::count("port reconnected: " + url) >= 1);
    QLabel *label = w->dialogFirmware->findChild<QLabel *>("labelStatus");
    QVERIFY(label);
    QTRY_COMPARE(label->text(), QString("Upgrade end: upgrade succeeded, firmware version 2.0.1 sent"));
    QTRY_COMPARE_WITH_TIMEOUT(box.modeSetsReceived, 2, 5000);
    QTRY_COMPARE(w->boxFirmwareVersion, QString("2.0.1"));
    QVERIFY(w->connection->link()->isOpen());
    QVERIFY(!w->settings->serialPort->isOpen()); // the serial port was never used
}

// An address typed into the port box is named as typed, kept in
// settings.ini and typed back at the next start.
void TestRemotePort::portBoxTakesAnAddress()
{
    TestPty pty;
    SerialServer::Config config;
    config.rfc2217 = true;
    SerialServer server(config);
    server.setDevice(pty.slavePath());
    QVERIFY(server.listen());
    const QString url = server.url();
    QByteArray ini;
    {
        TestWindow w;
        QVERIFY(PtyConnect::typePort(*w.window, url));
        QCOMPARE(status(w), "Current port is " + url);
        w->settings->pushButtonRefresh->click();
        QCOMPARE(w->settings->comboBoxPort->currentText(), url);
        const QString iniPath = w.dir.filePath("settings.ini");
        w.closeAndReadSettings();
        QCOMPARE(QSettings(iniPath, QSettings::IniFormat).value("serial/portName").toString(), url);
        QFile file(iniPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ini = file.readAll();
    }
    TestWindow again(ini);
    QCOMPARE(again->settings->portName(), url);
    QCOMPARE(status(again), "Current port is " + url);
    again->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(pty.readAtLeast(10), windowModeSet(again));
    QCOMPARE(status(again), url + " openned");
}

QTEST_MAIN(TestRemotePort)
#include "tst_remoteport.moc"
