#include "app/linkhealthlabel.h"
#include "base/apppaths.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/comm.h"
#include "link/linksession.h"
#include "settings/settings.h"
#include "support/debuglog.h"
#include "support/eventcount.h"
#include "support/pty.h"
#include "support/ptyconnect.h"
#include "support/testwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSerialPort>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

using namespace AdapterFrame;

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Points the window's port selector at the pty and presses Connect.
void connectTo(TestWindow &w, const TestPty &pty)
{
    PtyConnect::selectPort(*w.window, pty.slavePath());
    w->findChild<QAction *>("actionConnect")->trigger();
}

void typePort(TestWindow &w, const QString &text)
{
    QVERIFY(PtyConnect::typePort(*w.window, text));
}

const QByteArray mdbModeSet = QByteArray::fromHex("A55A000A0100000B0D0A");

// The pty itself, or a symbolic link to it as tallyvue-boxsim --link makes.
QString deviceFor(const QString &kind, const TestPty &pty, const QTemporaryDir &dir)
{
    if (kind == "pty")
        return pty.slavePath();
    const QString link = dir.filePath("tallyvue-box");
    QFile::remove(link);
    return QFile::link(pty.slavePath(), link) ? link : QString();
}
}

class TestPortConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DebugLog::install(); }
    void init() { DebugLog::clear(); }
    void connectSendsModeSetAndCloseRestores();
    void openFailure();
    void framesDrivenThroughThePort();
    void versionFrames_data();
    void versionFrames();
    void upgradeRequestShowsFirmwareDialog();
    void watchdogReopensOnce();
    void frameHoldingAnUpgradeRequestInTwoReads();
    void stalledLengthGivenUpWithoutFurtherBytes();
    void reconnectTimerSendsModeUnlessUpgrading();
    void hangUpIsHandledAsUnplug();
    void typedDevice_data();
    void typedDevice();
    void typedNameOfAListedPort_data();
    void typedNameOfAListedPort();
    void lostPortComesBack();
    void userEndsTheWait_data();
    void userEndsTheWait();
    void linkHealthSinceConnect();
    void linkHealthKeepsTheWindowStill();
    void linkHealthRefreshedWithTheReads();
};

void TestPortConnection::connectSendsModeSetAndCloseRestores()
{
    TestPty pty;
    QVERIFY(pty.isOpen());
    TestWindow w;
    w->settings->comboBoxMode->setCurrentIndex(3);
    w->settings->comboBoxBaud->setCurrentIndex(5);
    connectTo(w, pty);
    QSerialPort *port = w->settings->serialPort;
    QVERIFY(port->isOpen());
    QCOMPARE(pty.readAtLeast(10), hex("A5 5A 00 0A 01 03 05 0D 0D 0A"));
    QCOMPARE(w->statusBar()->currentMessage(), port->portName() + " openned");
    QCOMPARE(w->findChild<QAction *>("actionConnect")->text(), QString("Connect"));
    QVERIFY(!w->findChild<QAction *>("actionConfig")->isEnabled());

    // A good frame turns the lamp green; closing leaves it green.
    pty.write(hex("A5 5A 00 08 00 08 0D 0A"));
    QTRY_VERIFY(w->connection->commStatus());
    w->findChild<QAction *>("actionConnect")->trigger();
    QVERIFY(!port->isOpen());
    QCOMPARE(w->statusBar()->currentMessage(), port->portName() + " closed");
    QCOMPARE(w->findChild<QAction *>("actionConnect")->text(), QString("Disconnect"));
    QVERIFY(w->findChild<QAction *>("actionConfig")->isEnabled());
    QVERIFY(w->connection->commStatus());
    QVERIFY(!w->connection->link()->linkWatchdog()->isActive());
}

void TestPortConnection::openFailure()
{
    TestWindow w;
    PtyConnect::selectPort(*w.window, "/dev/tallyvue-no-such-port");
    w->findChild<QAction *>("actionConnect")->trigger();
    QVERIFY(!w->settings->serialPort->isOpen());
    QCOMPARE(w->statusBar()->currentMessage(),
             "open " + w->settings->serialPort->portName() + " failed");
    QCOMPARE(DebugLog::count("open port failed"), 1);
    QVERIFY(w->findChild<QAction *>("actionConfig")->isEnabled());
}

void TestPortConnection::framesDrivenThroughThePort()
{
    TestPty pty;
    TestWindow w;
    connectTo(w, pty);
    pty.readAtLeast(10); // the mode set

    // A frame of an unknown type is a heartbeat of the box: answered in kind.
    pty.write(build(0x07));
    QCOMPARE(pty.readAtLeast(8), hex("A5 5A 00 08 05 0D 0D 0A"));
    QTRY_VERIFY(w->connection->commStatus());

    // Noise, a bad check byte, a bus-data frame of another mode, two frames
    // of type 0x00 and a box heartbeat, whose answer tells that all of them
    // have been handled: four more good frames, the lamp inverted four times.
    QByteArray bad = build(0x00);
    bad[5] = char(bad[5] ^ 0x55);
    pty.write(hex("00 11 A5") + bad + busData(1, 2, 0, 4, hex("01 02")) + build(0x00) + build(0x00));
    pty.write(build(0x42));
    QCOMPARE(pty.readAtLeast(8), hex("A5 5A 00 08 05 0D 0D 0A"));
    QCOMPARE(DebugLog::count("FCC error"), 1);
    QVERIFY(w->connection->commStatus()); // true before, four inversions later true again
    QVERIFY(w->connection->link()->linkWatchdog()->isActive());
}

void TestPortConnection::versionFrames_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    QTest::newRow("version text") << QByteArray("\x09SIM_1.0.0", 10) << "SIM_1.0.0";
    QTest::newRow("n = 0") << QByteArray("\x00", 1) << "";
    QTest::newRow("n negative") << QByteArray("\x80" "ABC", 4) << "";
    QTest::newRow("n past the check byte is clipped") << QByteArray("\x20" "ABC", 4) << "ABC";
    QTest::newRow("no length byte") << QByteArray() << "";
}

void TestPortConnection::versionFrames()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    TestPty pty;
    TestWindow w;
    w->boxFirmwareVersion = "old";
    connectTo(w, pty);
    pty.write(build(TypeVersion, body));
    QTRY_VERIFY(w->connection->commStatus());
    QCOMPARE(w->boxFirmwareVersion, version);
}

void TestPortConnection::upgradeRequestShowsFirmwareDialog()
{
    TestPty pty;
    TestWindow w;
    connectTo(w, pty);
    pty.readAtLeast(10);
    // No firmware in the (empty) firmware directory: the dialog stays open,
    // no boot command goes out and the receiver keeps parsing.
    pty.write(build(TypeUpgradeRequest) + build(0x00));
    QTRY_VERIFY(w->dialogFirmware->isVisible());
    QTRY_VERIFY(!w->connection->commStatus());
    QVERIFY(!w->fwUpgrade->upgradeInProgress);
    QVERIFY(pty.read(100).isEmpty());
}

void TestPortConnection::watchdogReopensOnce()
{
    TestPty pty;
    TestWindow w;
    w->connection->link()->linkWatchdog()->setInterval(150);
    connectTo(w, pty);
    pty.readAtLeast(10);
    QVERIFY(!w->connection->link()->linkWatchdog()->isActive()); // opening alone does not start it
    pty.write(build(0x00));
    QTRY_VERIFY(w->connection->commStatus());
    QTRY_COMPARE(DebugLog::count("port reconnecting:"), 1);
    QVERIFY(!w->connection->commStatus());
    QCOMPARE(DebugLog::count("port reconnected:"), 1);
    QVERIFY(w->settings->serialPort->isOpen());
    QCOMPARE(w->statusBar()->currentMessage(), QString("no data for 0.15 s, reconnected"));
    // Nothing more happens without frames: one reopen, not a series, and no mode set.
    QTest::qWait(450);
    QCOMPARE(DebugLog::count("port reconnecting:"), 1);
    QVERIFY(pty.read(50).isEmpty());
    QCOMPARE(w->findChild<QAction *>("actionConnect")->text(), QString("Connect"));
    // The reopened port still delivers frames.
    pty.write(build(0x00));
    QTRY_VERIFY(w->connection->commStatus());
}

// A raw-bus frame whose payload holds a whole upgrade request, arriving in
// two reads: the window shows the frame and starts no upgrade, although a
// firmware pair is at hand.
void TestPortConnection::frameHoldingAnUpgradeRequestInTwoReads()
{
    TestPty pty;
    TestWindow w;
    QVERIFY(QDir().mkpath(AppPaths::firmwareDir()));
    for (const char *name : {"/INI_1.bin", "/DAT_1.bin"}) {
        QFile file(AppPaths::firmwareDir() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One packet asked for and a DAT of 12 bytes: a pair the upgrader would send.
        file.write(QByteArray("UP") + QByteArray::fromHex("000000000001") + QByteArray(6, '\0'));
    }
    w->settings->comboBoxMode->setCurrentIndex(3); // "232"
    connectTo(w, pty);
    pty.readAtLeast(10);
    const QByteArray frame = busData(0, 0, 0, 3, hex("01") + build(TypeUpgradeRequest) + hex("02"));
    const int cut = int(frame.size()) - 4; // the inner frame is complete, the outer one is not
    pty.write(frame.left(cut));
    QTRY_COMPARE(w->connection->link()->receiver().rxBuffer.size(), cut);
    pty.write(frame.mid(cut));
    QTRY_VERIFY(w->logView()->toPlainText().contains("01 A5 5A 00 08 50 58 0D 0A 02"));
    QVERIFY(w->connection->commStatus()); // one good frame
    QVERIFY(!w->dialogFirmware->isVisible());
    QVERIFY(!w->fwUpgrade->upgradeInProgress);
    QVERIFY(pty.read(100).isEmpty()); // no boot command
}

// A corrupted length and good frames behind it, then silence: the frames
// come out after the receiver's time bound, without the watchdog.
void TestPortConnection::stalledLengthGivenUpWithoutFurtherBytes()
{
    TestPty pty;
    TestWindow w;
    connectTo(w, pty);
    pty.readAtLeast(10);
    QVERIFY(!w->connection->link()->linkWatchdog()->isActive());
    pty.write(hex("A5 5A 04 00 02 00 00") + build(0x00) + build(0x07));
    QCOMPARE(pty.readAtLeast(8), hex("A5 5A 00 08 05 0D 0D 0A")); // the heartbeat is answered
    QTRY_COMPARE(DebugLog::count("frame given up:"), 1);
    QVERIFY(!w->connection->commStatus()); // two good frames
    QVERIFY(w->connection->link()->linkWatchdog()->isActive());
    QCOMPARE(DebugLog::count("port reconnecting:"), 0);
    QVERIFY(!w->connection->link()->rxStallTimer()->isActive());
}

void TestPortConnection::reconnectTimerSendsModeUnlessUpgrading()
{
    TestPty pty;
    TestWindow w;
    connectTo(w, pty);
    pty.readAtLeast(10);

    w->fwUpgrade->upgradeInProgress = true;
    w->connection->link()->reconnectTimer()->start();
    QTRY_COMPARE(DebugLog::count("port reconnected:"), 1);
    QVERIFY(!w->connection->link()->reconnectTimer()->isActive());
    QVERIFY(pty.read(100).isEmpty());

    w->fwUpgrade->upgradeInProgress = false;
    w->connection->link()->reconnectTimer()->start();
    QTRY_COMPARE(DebugLog::count("port reconnected:"), 2);
    QCOMPARE(pty.readAtLeast(10), hex("A5 5A 00 0A 01 00 00 0B 0D 0A"));
}

void TestPortConnection::hangUpIsHandledAsUnplug()
{
    TestWindow w;
    {
        TestPty pty;
        connectTo(w, pty);
        pty.readAtLeast(10);
        pty.write(build(0x00));
        QTRY_VERIFY(w->connection->commStatus());
        pty.hangUp();
        QTRY_VERIFY(!w->settings->serialPort->isOpen());
    }
    QVERIFY(w->statusBar()->currentMessage().contains(" lost"));
    QVERIFY(!w->connection->commStatus());
    QCOMPARE(w->findChild<QAction *>("actionConnect")->text(), QString("Disconnect"));
    QVERIFY(w->findChild<QAction *>("actionConfig")->isEnabled());
    QVERIFY(!w->connection->link()->linkWatchdog()->isActive());

    // The port is back: Connect works again.
    TestPty again;
    connectTo(w, again);
    QVERIFY(w->settings->serialPort->isOpen());
    QCOMPARE(again.readAtLeast(10).size(), 10);
}

void TestPortConnection::typedDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pty path") << "pty";
    QTest::newRow("symbolic link") << "link";
}

// A device path typed into the port box is opened, named as typed, kept in
// settings.ini and typed back at the next start; the list stays the system's.
void TestPortConnection::typedDevice()
{
    QFETCH(QString, kind);
    TestPty pty;
    QTemporaryDir dir;
    const QString device = deviceFor(kind, pty, dir);
    QVERIFY(!device.isEmpty());
    QByteArray ini;
    {
        TestWindow w;
        QComboBox *ports = w->settings->comboBoxPort;
        QStringList listed;
        for (int i = 0; i < ports->count(); ++i)
            listed << ports->itemText(i);
        typePort(w, device);
        QCOMPARE(w->statusBar()->currentMessage(), "Current port is " + device);
        w->settings->pushButtonRefresh->click(); // a rebuilt list keeps the typed device
        QCOMPARE(ports->currentText(), device);
        QStringList after;
        for (int i = 0; i < ports->count(); ++i)
            after << ports->itemText(i);
        QCOMPARE(after, listed);

        w->findChild<QAction *>("actionConnect")->trigger();
        QVERIFY(w->settings->serialPort->isOpen());
        QCOMPARE(pty.readAtLeast(10), mdbModeSet);
        QCOMPARE(w->statusBar()->currentMessage(), device + " openned");
        w->findChild<QAction *>("actionConnect")->trigger();
        QCOMPARE(w->statusBar()->currentMessage(), device + " closed");
        const QString iniPath = w.dir.filePath("settings.ini");
        w.closeAndReadSettings();
        QCOMPARE(QSettings(iniPath, QSettings::IniFormat).value("serial/portName").toString(), device);
        QFile file(iniPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ini = file.readAll();
    }
    TestWindow again(ini);
    QCOMPARE(again->settings->comboBoxPort->currentText(), device);
    QCOMPARE(again->statusBar()->currentMessage(), "Current port is " + device);
    again->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(pty.readAtLeast(10), mdbModeSet);
}

void TestPortConnection::typedNameOfAListedPort_data()
{
    QTest::addColumn<QString>("typed"); // %path: the pty's path, %name: it without /dev/
    QTest::newRow("its path") << "%path";
    QTest::newRow("its name without /dev/") << "%name";
    QTest::newRow("its item text") << "PTY test port";
}

// A typed name of a listed port is that port: chosen, shown and stored as
// its item, as if picked from the list.
void TestPortConnection::typedNameOfAListedPort()
{
    QFETCH(QString, typed);
    TestPty pty;
    TestWindow w;
    PtyConnect::selectPort(*w.window, pty.slavePath());
    QComboBox *ports = w->settings->comboBoxPort;
    const int item = ports->currentIndex();
    ports->setCurrentIndex(0);
    QVERIFY(pty.slavePath().startsWith("/dev/"));
    typePort(w, typed.replace("%path", pty.slavePath()).replace("%name", pty.slavePath().mid(5)));
    QCOMPARE(ports->currentIndex(), item);
    QCOMPARE(ports->currentText(), QString("PTY test port"));
    QSerialPort *port = w->settings->serialPort;
    QCOMPARE(w->statusBar()->currentMessage(), "Current port is " + port->portName());
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(pty.readAtLeast(10), mdbModeSet);
    QCOMPARE(w->statusBar()->currentMessage(), port->portName() + " openned");
    const QString iniPath = w.dir.filePath("settings.ini");
    w.closeAndReadSettings();
    QCOMPARE(QSettings(iniPath, QSettings::IniFormat).value("serial/portName").toString(),
             QString("PTY test port"));
}

// Mended: a lost port that comes back is connected again by itself, and the
// box gets its mode.
void TestPortConnection::lostPortComesBack()
{
    QTemporaryDir dir;
    auto first = std::make_unique<TestPty>();
    TestWindow w;
    w->connection->link()->lostPortPoll()->setInterval(20);
    w->settings->comboBoxMode->setCurrentIndex(3);
    const QString device = deviceFor("link", *first, dir);
    typePort(w, device);
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(first->readAtLeast(10), hex("A5 5A 00 0A 01 03 00 08 0D 0A"));
    first->write(build(0x00));
    QTRY_VERIFY(w->connection->commStatus());

    first->hangUp();
    QSerialPort *port = w->settings->serialPort;
    QTRY_VERIFY(!port->isOpen());
    const QString lost = w->statusBar()->currentMessage();
    QVERIFY2(lost.startsWith(device + " lost (") && lost.endsWith("), waiting for it to come back"),
             qPrintable(lost));
    QVERIFY(w->connection->link()->lostPortPoll()->isActive());
    // The device goes away while unplugged: the pty's number may go to
    // another test's pty meanwhile, which must not be opened by the link.
    QVERIFY(QFile::remove(device));
    const int ticks = 5; // the missing device is tried and fails quietly
    QSignalSpy polls(w->connection->link()->lostPortPoll(), &QTimer::timeout);
    QTRY_VERIFY(polls.size() >= ticks);
    QVERIFY(!port->isOpen());
    QCOMPARE(w->statusBar()->currentMessage(), lost);
    first.reset();

    TestPty second;
    QVERIFY(!deviceFor("link", second, dir).isEmpty());
    QTRY_VERIFY(port->isOpen());
    QCOMPARE(second.readAtLeast(10), hex("A5 5A 00 0A 01 03 00 08 0D 0A"));
    QCOMPARE(w->statusBar()->currentMessage(), device + " back, reconnected");
    QVERIFY(!w->connection->link()->lostPortPoll()->isActive());
    QCOMPARE(w->findChild<QAction *>("actionConnect")->text(), QString("Connect"));
    QVERIFY(!w->findChild<QAction *>("actionConfig")->isEnabled());
    second.write(build(0x00));
    QTRY_VERIFY(w->connection->commStatus());
    QVERIFY(w->connection->link()->linkWatchdog()->isActive());
}

// While the window waits for a lost port, Connect ends the wait and does
// what it always does; so does choosing another port, but accepting the
// same one again leaves the wait on.
void TestPortConnection::userEndsTheWait_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("waiting");
    QTest::newRow("Connect") << "connect" << false;
    QTest::newRow("another port chosen") << "other" << false;
    QTest::newRow("the same port accepted") << "same" << true;
}

void TestPortConnection::userEndsTheWait()
{
    QFETCH(QString, action);
    QFETCH(bool, waiting);
    QTemporaryDir dir;
    auto first = std::make_unique<TestPty>();
    TestWindow w;
    w->connection->link()->lostPortPoll()->setInterval(20);
    const QString device = deviceFor("link", *first, dir);
    typePort(w, device);
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(first->readAtLeast(10), mdbModeSet);
    QVERIFY(QFile::remove(device)); // unplugged: the device goes away with it
    first.reset();
    QSerialPort *port = w->settings->serialPort;
    QTRY_VERIFY(!port->isOpen());
    QVERIFY(w->connection->link()->lostPortPoll()->isActive());

    if (action == "connect") {
        w->findChild<QAction *>("actionConnect")->trigger();
        QCOMPARE(w->statusBar()->currentMessage(), "open " + device + " failed");
    } else {
        const QString chosen = action == "same" ? device : dir.filePath("other-box");
        typePort(w, chosen);
        QCOMPARE(w->statusBar()->currentMessage(), "Current port is " + chosen);
    }
    QCOMPARE(w->connection->link()->lostPortPoll()->isActive(), waiting);

    TestPty second;
    QVERIFY(!deviceFor("link", second, dir).isEmpty());
    if (waiting) {
        QTRY_VERIFY(port->isOpen());
        QCOMPARE(w->statusBar()->currentMessage(), device + " back, reconnected");
    } else if (action == "connect") {
        w->findChild<QAction *>("actionConnect")->trigger();
        QVERIFY(port->isOpen());
        QCOMPARE(w->statusBar()->currentMessage(), device + " openned");
    } else {
        QVERIFY(!port->isOpen());
        return;
    }
    QCOMPARE(second.readAtLeast(10), mdbModeSet);
}

// The status bar counts the link since Connect: frames per second over the
// last refresh, bad and given-up frames, red for ten seconds after a fault,
// every counter in the tool-tip; hidden while the port is closed.
void TestPortConnection::linkHealthSinceConnect()
{
    TestPty pty;
    TestWindow w;
    LinkHealthLabel *health = w->findChild<LinkHealthLabel *>("linkHealthLabel");
    QVERIFY(health);
    qint64 now = 0;
    health->setClock([&now] { return now; });
    health->refreshTimer()->stop();
    const QByteArray good = hex("A5 5A 00 08 00 08 0D 0A");
    const QByteArray badCheck = hex("A5 5A 00 08 00 09 0D 0A");
    // Counted before Connect: not this connection's.
    w->connection->link()->receiver().feed(badCheck + good);
    QVERIFY(health->isHidden());
    connectTo(w, pty);
    QTRY_VERIFY(!health->isHidden());
    QCOMPARE(health->text(), QString("0 frames/s, 0 bad, 0 given up"));
    QVERIFY(!health->showsFaults());

    pty.write(good + good + badCheck + good);
    QTRY_COMPARE(w->connection->link()->counters().frames, 1 + 3);
    now = 2000;
    health->refresh();
    QCOMPARE(health->text(), QString("2 frames/s, 1 bad, 0 given up"));
    QVERIFY(health->showsFaults());
    QVERIFY(health->styleSheet().contains("red"));
    QVERIFY(health->toolTip().contains("good frames: 3\nbad check bytes: 1\nbad trailers: 0\n"));
    now = 2000 + LinkHealth::FaultWindowMs - 1;
    health->refresh();
    QVERIFY(health->showsFaults());
    now = 2000 + LinkHealth::FaultWindowMs;
    health->refresh();
    QVERIFY(!health->showsFaults());
    QCOMPARE(health->text(), QString("0 frames/s, 1 bad, 0 given up"));
    QVERIFY(health->styleSheet().isEmpty());

    w->findChild<QAction *>("actionConnect")->trigger(); // close
    QVERIFY(health->isHidden());
}

// The rate changes every second; the label takes a new text without the
// window being laid out again, growing when a text needs more room only.
void TestPortConnection::linkHealthKeepsTheWindowStill()
{
    TestPty pty;
    TestWindow w;
    LinkHealthLabel *health = w->findChild<LinkHealthLabel *>("linkHealthLabel");
    qint64 now = 0;
    health->setClock([&now] { return now; });
    health->refreshTimer()->stop();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    connectTo(w, pty);
    QTRY_VERIFY(!health->isHidden());
    const QByteArray good = hex("A5 5A 00 08 00 08 0D 0A");
    pty.write(good.repeated(120));
    QTRY_COMPARE(w->connection->link()->counters().frames, 120);
    now = 1000;
    health->refresh();
    QCOMPARE(health->text(), QString("120 frames/s, 0 bad, 0 given up"));
    const int wide = health->width();
    for (int pass = 0; pass < 3; ++pass) // the status bar's layout, then the window's
        QCoreApplication::processEvents();
    EventCount requests(QEvent::LayoutRequest);
    w->installEventFilter(&requests);
    for (int second = 2; second <= 4; ++second) {
        pty.write(good);
        QTRY_COMPARE(w->connection->link()->counters().frames, 120 + second - 1);
        now = second * 1000;
        health->refresh();
        QCOMPARE(health->text(), QString("1 frames/s, 0 bad, 0 given up"));
        QCoreApplication::processEvents();
    }
    QCOMPARE(health->width(), wide);
    QCOMPARE(requests.count, 0);
    QVERIFY(health->sizeHint().width() <= wide); // the text still fits
}

// A read that comes when a refresh is nearly due refreshes the label at
// once (an idle box's heartbeat, once a second, needs no timer of the
// label's own); a quiet link is refreshed by the timer.
void TestPortConnection::linkHealthRefreshedWithTheReads()
{
    TestPty pty;
    TestWindow w;
    LinkHealthLabel *health = w->findChild<LinkHealthLabel *>("linkHealthLabel");
    qint64 now = 0;
    health->setClock([&now] { return now; });
    connectTo(w, pty);
    QTRY_VERIFY(!health->isHidden());
    const QByteArray good = hex("A5 5A 00 08 00 08 0D 0A");
    const QString quiet("0 frames/s, 0 bad, 0 given up");
    now = 500; // too early
    pty.write(good);
    QTRY_COMPARE(w->connection->link()->counters().frames, 1);
    QCOMPARE(health->text(), quiet);
    now = LinkHealthLabel::RefreshMs - LinkHealthLabel::RefreshGraceMs;
    pty.write(good);
    QTRY_COMPARE(health->text(), QString("2 frames/s, 0 bad, 0 given up"));
    now += 5000;
    QTRY_COMPARE_WITH_TIMEOUT(health->text(), quiet, 3 * LinkHealthLabel::RefreshMs);
}

QTEST_MAIN(TestPortConnection)
#include "tst_portconnection.moc"
