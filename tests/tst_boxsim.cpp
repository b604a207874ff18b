// The command-line simulator: it prints the pty path (and links it), sends
// the scenario it was given, takes faults as options, offers the box on a
// TCP port of the loopback, shows its help, and ends cleanly on SIGTERM and
// SIGINT.
#include "link/adapterframe.h"
#include "link/framereceiver.h"
#include "sim/mdbscenario.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h> // kill()

using namespace AdapterFrame;

namespace {
// The path is relative to the folder of the test program, not to the working directory. It needs
// the application object that QTEST_GUILESS_MAIN creates.
QString toolPath()
{
    return QCoreApplication::applicationDirPath() + "/../tools/tallyvue-boxsim";
}

// Starts the tool and waits for the first line (the pty path).
QString startTool(QProcess &tool, const QStringList &arguments)
{
    tool.start(toolPath(), arguments);
    if (!tool.waitForStarted(5000))
        return QString();
    QElapsedTimer clock;
    clock.start();
    // canReadLine() is asked before waiting, because waitForReadyRead() reports new data alone and
    // a line already in the buffer would go unnoticed. The short waits let a line arrive in
    // pieces.
    while (!tool.canReadLine() && clock.elapsed() < 10000)
        tool.waitForReadyRead(100);
    return QString::fromLocal8Bit(tool.readLine()).trimmed();
}

// Works on a serial port and on a TCP socket alike. The result can hold more than count frames, as
// one read may complete several, or fewer after 10 seconds, so callers check the size before they
// index.
QList<QByteArray> readFrames(QIODevice &port, int count)
{
    // One receiver serves the whole loop, so that a frame split between two reads can still be put
    // together.
    FrameReceiver receiver;
    QList<QByteArray> frames;
    QElapsedTimer clock;
    clock.start();
    while (frames.size() < count && clock.elapsed() < 10000) {
        if (port.waitForReadyRead(100))
            frames.append(receiver.feed(port.readAll()));
    }
    return frames;
}
}

class TestBoxSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void runsUntilSignalled_data();
    void runsUntilSignalled();
    void faultOptions();
    void listensOnLoopback();
    void help();
    void badOptions_data();
    void badOptions();
};

void TestBoxSim::initTestCase()
{
    // A skip in initTestCase() skips the remaining test functions too, so a build without the tool
    // does not fail.
    if (!QFileInfo(toolPath()).isExecutable())
        QSKIP("tallyvue-boxsim is not built");
}

void TestBoxSim::runsUntilSignalled_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestBoxSim::runsUntilSignalled()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const QString link = dir.filePath("box");
    QProcess tool;
    const QString path = startTool(tool, {"--scenario", "CAN", "--speed", "10", "--link", link});
    QVERIFY(path.startsWith("/dev/"));
    // The first line names the pty, and the link has to point to that same path.
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    QSerialPort port(link);
    QVERIFY(port.open(QIODevice::ReadWrite));
    const QList<QByteArray> frames = readFrames(port, 5);
    QVERIFY(frames.size() >= 5);
    for (const QByteArray &f : frames) {
        // Byte 4 is the frame type, behind the two header bytes and the two length bytes.
        QCOMPARE(quint8(f[4]), quint8(TypeBusData));
        QCOMPARE(int(f[ModeOffset]), 7);
    }
    port.close();

    ::kill(pid_t(tool.processId()), signal);
    QVERIFY(tool.waitForFinished(5000));
    // A process killed by a signal it does not handle reports CrashExit, so NormalExit with code 0
    // shows that the tool caught the signal and left by itself.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(link));
}

void TestBoxSim::faultOptions()
{
    QProcess tool;
    // Heartbeats are set to 0 because frames other than bus messages would shift the pairing with
    // the scenario below.
    const QString path = startTool(tool, {"--scenario", "MDB", "--speed", "max", "--bad-check-every", "2",
                                          "--heartbeat", "0"});
    QVERIFY(!path.isEmpty());
    QSerialPort port(path);
    QVERIFY(port.open(QIODevice::ReadWrite));
    // Every second frame fails its check: the messages 0, 2, 4, ... of the
    // machine's start-up arrive, the others are lost.
    const QList<QByteArray> frames = readFrames(port, 10);
    QVERIFY(frames.size() >= 10);
    // The same scenario built in this process serves as the reference for what the tool sends in
    // its first cycle.
    const QList<BusMessage> startUp = MdbScenario().cycle(0);
    // Frame i is message 2 * i, so the tenth frame is message 18 and the cycle must hold at least
    // 19 messages.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(payload(frames[i]), startUp[2 * i].payload);
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
}

// --listen 0: a free port of 127.0.0.1, named after the pty path; the box's
// frames come over TCP as over the pty.
void TestBoxSim::listensOnLoopback()
{
    QProcess tool;
    QVERIFY(startTool(tool, {"--scenario", "CAN", "--speed", "10", "--listen", "0"}).startsWith("/dev/"));
    QElapsedTimer clock;
    clock.start();
    // The address is the second line; it may have arrived together with the first, in which case
    // the loop does not wait.
    while (!tool.canReadLine() && clock.elapsed() < 10000)
        tool.waitForReadyRead(100);
    const QString address = QString::fromLocal8Bit(tool.readLine()).trimmed();
    QVERIFY2(address.startsWith("tcp://127.0.0.1:"), qPrintable(address));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(address.section(':', -1).toUInt()));
    QVERIFY(client.waitForConnected(5000));
    const QList<QByteArray> frames = readFrames(client, 5);
    QVERIFY(frames.size() >= 5);
    for (const QByteArray &f : frames)
        QCOMPARE(int(f[ModeOffset]), 7);
    tool.terminate();
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitCode(), 0);
}

void TestBoxSim::help()
{
    QProcess tool;
    tool.start(toolPath(), {"--help"});
    QVERIFY(tool.waitForFinished(5000));
    QCOMPARE(tool.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(tool.readAllStandardOutput());
    for (const char *option : {"--scenario", "--speed", "--pace", "--link", "--noise-every", "--bad-check-every",
                               "--bad-length-every", "--silence-every", "--hang-up-after", "--upgrade-request-after",
                               "--listen", "--rfc2217", "--listen-address"})
        QVERIFY2(text.contains(option), option);
    // Each number names its unit: a time in milliseconds or a count.
    for (const char *option : {"--heartbeat <ms>", "--silence-every <ms>", "--silence <ms>", "--hang-up-after <ms>",
                               "--replug-after <ms>", "--upgrade-request-after <ms>", "--noise-every <n>",
                               "--noise-bytes <n>", "--bad-check-every <n>", "--bad-length-every <n>"})
        QVERIFY2(text.contains(option), option);
}

void TestBoxSim::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown scenario") << QStringList {"--scenario", "FOO"};
    QTest::newRow("speed not a number") << QStringList {"--speed", "fast"};
    QTest::newRow("negative fault") << QStringList {"--noise-every", "-1"};
    QTest::newRow("listen port not a number") << QStringList {"--listen", "telnet"};
    // The port 0 is valid here, so the address is the one thing left to refuse.
    QTest::newRow("listen address not an address") << QStringList {"--listen", "0", "--listen-address", "box"};
    QTest::newRow("rfc2217 without listen") << QStringList {"--rfc2217"};
}

void TestBoxSim::badOptions()
{
    QFETCH(QStringList, arguments);
    QProcess tool;
    tool.start(toolPath(), arguments);
    // A tool that accepted the bad option would go on running, and this wait would fail after 5
    // seconds.
    QVERIFY(tool.waitForFinished(5000));
    // Wrong usage is told apart from a clean end by code 2, and the reason has to be on standard
    // error.
    QCOMPARE(tool.exitCode(), 2);
    QVERIFY(!tool.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestBoxSim)
#include "tst_boxsim.moc"
