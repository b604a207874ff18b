// End to end: the real main window against the simulated adapter box, through
// a real pseudo-terminal, exactly as against a box on a COM port.
#include "base/apppaths.h"
#include "app/simulatedbox.h"
#include "firmware/fwupgrade.h"
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/capturerecorder.h"
#include "link/linksession.h"
#include "settings/settings.h"
#include "sim/ptylink.h"
#include "sim/simbox.h"
#include "support/captureread.h"
#include "support/debuglog.h"
#include "support/ptyconnect.h"
#include "support/testwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
SimBoxConfig quietBox()
{
    SimBoxConfig c;
    c.heartbeatMs = 0;
    return c;
}

QString logText(TestWindow &w)
{
    return w->logView()->toPlainText();
}

// Selects the simulated box as --simulated-box does, presses Connect and
// waits for the box's version frame.
void connectTo(TestWindow &w, SimBox &box)
{
    SimulatedBoxPort::attach(*w.window, box.portName());
    w->findChild<QAction *>("actionConnect")->trigger();
    QTRY_COMPARE(w->boxFirmwareVersion, QString("SIM_1.0.0"));
}

// True when every record is one of the frames, in the frames' order.
bool inOrderOf(const QList<CaptureRecord> &records, const QList<QByteArray> &frames)
{
    int next = 0;
    for (const CaptureRecord &record : records) {
        while (next < frames.size() && frames[next] != record.bytes)
            ++next;
        if (next++ == frames.size())
            return false;
    }
    return true;
}

// The bus-mode bytes of the bus-data frames, from the first record of the
// given type on.
QSet<int> busModes(const QList<CaptureRecord> &records, quint8 fromType = AdapterFrame::TypeBusData)
{
    QSet<int> modes;
    bool on = false;
    for (const CaptureRecord &record : records) {
        on = on || quint8(record.bytes[4]) == fromType;
        if (on && quint8(record.bytes[4]) == AdapterFrame::TypeBusData)
            modes.insert(record.bytes[AdapterFrame::ModeOffset]);
    }
    return modes;
}

}

class TestE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DebugLog::install(); }
    void init() { DebugLog::clear(); }
    void portItemStoredAndRestored();
    void connectShowsDecodedMdb();
    void switchingModeAndReconnecting();
    void everyModeShowsItsLines_data();
    void everyModeShowsItsLines();
    void heartbeatsAnswered();
    void lampInvertsWithEveryGoodFrame();
    void faultsCostNoGoodFrame_data();
    void faultsCostNoGoodFrame();
    void silenceTriggersExactlyOneReopen();
    void hangUpIsHandledAsUnplug();
    void replugReconnectsByItself();
    void boxsimFlowOfTheReadme();
    void wholeUpgradeThroughThePty();
    void recordingAcrossReopenAndModeChange();
};

void TestE2e::portItemStoredAndRestored()
{
    SimBox box(quietBox());
    QVERIFY(box.open());
    QByteArray ini;
    int systemPorts = 0;
    {
        TestWindow w;
        systemPorts = w->settings->comboBoxPort->count();
        SimulatedBoxPort::attach(*w.window, box.portName());
        QComboBox *ports = w->settings->comboBoxPort;
        const int last = ports->count() - 1;
        QCOMPARE(ports->itemText(last), QString("SIM Simulated adapter box"));
        QCOMPARE(ports->itemData(last).toString(), box.portName());
        QCOMPARE(ports->currentIndex(), last); // nothing saved: the box is chosen
        QVERIFY(box.portName().endsWith(w->settings->serialPort->portName()));
        ini = w.closeAndReadSettings();
    }
    QVERIFY(ini.contains("portName=SIM Simulated adapter box"));
    {
        TestWindow w(ini);
        SimulatedBoxPort::attach(*w.window, box.portName());
        QCOMPARE(w->settings->comboBoxPort->currentText(), QString("SIM Simulated adapter box"));
    }
    {
        // Without the option the port list is the system's.
        TestWindow w(ini);
        QCOMPARE(w->settings->comboBoxPort->findText("SIM Simulated adapter box"), -1);
        QCOMPARE(w->settings->comboBoxPort->count(), systemPorts);
    }
}

void TestE2e::connectShowsDecodedMdb()
{
    SimBox box;
    QVERIFY(box.open());
    QSignalSpy modes(&box, &SimBox::modeChanged);
    TestWindow w;
    connectTo(w, box);
    QCOMPARE(modes.size(), 1);
    QCOMPARE(modes[0][0].toInt(), 0);
    QCOMPARE(modes[0][1].toInt(), w->settings->comboBoxBaud->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(logText(w).contains("Changer setup information"), 10000);
    const QString log = logText(w);
    QVERIFY(log.contains("M-> 08 08"));
    QVERIFY(log.contains("RESET"));
    QVERIFY(log.contains("M-> 0B 0B"));
    QVERIFY(log.contains("JUST RESET"));
    QVERIFY(!log.contains("unknow"));
}

void TestE2e::switchingModeAndReconnecting()
{
    SimBoxConfig config;
    config.speed = 5;
    SimBox box(config);
    QVERIFY(box.open());
    TestWindow w;
    connectTo(w, box);
    QTRY_VERIFY(logText(w).contains("POLL"));
    w->findChild<QAction *>("actionConnect")->trigger(); // close
    w->settings->comboBoxMode->setCurrentIndex(4);
    w->logView()->clear();
    w->boxFirmwareVersion.clear();
    w->findChild<QAction *>("actionConnect")->trigger();
    QTRY_COMPARE(w->boxFirmwareVersion, QString("SIM_1.0.0"));
    QCOMPARE(box.mode(), 4);
    QTRY_VERIFY(logText(w).contains("Serial number registration started"));
    QVERIFY(!logText(w).contains("POLL")); // no MDB line after the switch
}

void TestE2e::everyModeShowsItsLines_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("line");
    QTest::newRow("MDB") << 0 << -1 << "M-> 0B 0B";
    QTest::newRow("VSI") << 1 << -1 << "02 51 31 03 60";
    QTest::newRow("VTS") << 2 << -1 << "M-> 55 01 02";
    QTest::newRow("232") << 3 << 5 << "41 54 2B 53 54 41 54 55 53 3F 0D 0A"; // AT+STATUS?
    QTest::newRow("ISS") << 4 << -1 << "Display request control";
    QTest::newRow("Debug") << 5 << -1 << "5B 64 62 67 5D"; // [dbg]
    QTest::newRow("485") << 6 << 1 << "01 03 00 10 00 02 C5 CE";
    QTest::newRow("CAN") << 7 << 0 << "01 23 02 10 00";
    QTest::newRow("TTL") << 8 << 2 << "41 54 2B 50 52 49 43 45"; // AT+PRICE
}

void TestE2e::everyModeShowsItsLines()
{
    QFETCH(int, mode);
    QFETCH(int, baud);
    QFETCH(QString, line);
    SimBoxConfig config;
    config.speed = 5;
    SimBox box(config);
    QVERIFY(box.open());
    TestWindow w;
    w->settings->comboBoxMode->setCurrentIndex(mode);
    if (baud >= 0)
        w->settings->comboBoxBaud->setCurrentIndex(baud);
    connectTo(w, box);
    QCOMPARE(box.mode(), mode);
    QCOMPARE(box.baudIndex(), baud >= 0 ? baud : w->settings->comboBoxBaud->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(logText(w).contains(line), 5000);
}

void TestE2e::heartbeatsAnswered()
{
    SimBoxConfig config = quietBox();
    config.heartbeatMs = 100;
    SimBox box(config);
    QVERIFY(box.open());
    TestWindow w;
    connectTo(w, box);
    QTRY_VERIFY(box.heartbeatsAnswered >= 3);
}

void TestE2e::lampInvertsWithEveryGoodFrame()
{
    SimBox box(quietBox());
    box.setTrafficEnabled(false);
    QVERIFY(box.open());
    TestWindow w;
    connectTo(w, box);
    QTRY_VERIFY(w->connection->commStatus()); // the version frame
    for (int i = 1; i <= 4; ++i) {
        const bool before = w->connection->commStatus();
        box.sendHeartbeat();
        QTRY_COMPARE(box.heartbeatsAnswered, i);
        QCOMPARE(w->connection->commStatus(), !before);
    }
}

void TestE2e::faultsCostNoGoodFrame_data()
{
    QTest::addColumn<int>("fault"); // -1 noise, else FaultInjector::FrameFault
    QTest::newRow("noise bytes") << -1;
    QTest::newRow("corrupted check byte") << int(FaultInjector::CorruptCheck);
    QTest::newRow("corrupted length") << int(FaultInjector::CorruptLength);
}

// Bad frames and noise between good heartbeats: every good one is answered
// and blinks the lamp, no bad one is. A corrupted length holds the frames
// behind it only for the receiver's time bound, not until the watchdog.
void TestE2e::faultsCostNoGoodFrame()
{
    QFETCH(int, fault);
    SimBox box(quietBox());
    box.setTrafficEnabled(false);
    QVERIFY(box.open());
    TestWindow w;
    connectTo(w, box);
    QTRY_VERIFY(w->connection->commStatus());
    constexpr int good = 5;
    for (int i = 0; i < good; ++i) {
        if (fault < 0) {
            box.injectNoise(9);
        } else {
            box.corruptNextFrame(FaultInjector::FrameFault(fault));
            box.sendHeartbeat();
        }
        box.sendHeartbeat();
    }
    QTRY_COMPARE(box.heartbeatsAnswered, good);
    QTest::qWait(200); // an answer to a bad frame would come by now
    QCOMPARE(box.heartbeatsAnswered, good);
    QCOMPARE(w->connection->commStatus(), (1 + good) % 2 == 1); // version frame plus the good ones
    QCOMPARE(DebugLog::count("port reconnecting:"), 0);
}

void TestE2e::silenceTriggersExactlyOneReopen()
{
    SimBoxConfig config;
    config.heartbeatMs = 100;
    SimBox box(config);
    QVERIFY(box.open());
    TestWindow w;
    w->connection->link()->linkWatchdog()->setInterval(400);
    connectTo(w, box);
    QTRY_VERIFY(box.heartbeatsAnswered >= 1);
    box.silence(1500);
    const int answered = box.heartbeatsAnswered;
    QTRY_COMPARE_WITH_TIMEOUT(DebugLog::count("port reconnecting:"), 1, 5000);
    QVERIFY(!w->connection->commStatus());
    QCOMPARE(DebugLog::count("port reconnected:"), 1);
    QCOMPARE(w->statusBar()->currentMessage(), QString("no data for 0.4 s, reconnected"));
    // The box speaks again on the reopened port; one reopen, not a series.
    QTRY_VERIFY_WITH_TIMEOUT(box.heartbeatsAnswered > answered, 5000);
    QCOMPARE(DebugLog::count("port reconnecting:"), 1);
    QVERIFY(w->settings->serialPort->isOpen());
}

void TestE2e::hangUpIsHandledAsUnplug()
{
    SimBoxConfig config;
    config.heartbeatMs = 100;
    SimBox box(config);
    QVERIFY(box.open());
    TestWindow w;
    connectTo(w, box);
    QTRY_VERIFY(box.heartbeatsAnswered >= 1);
    box.hangUp();
    QTRY_VERIFY(!w->settings->serialPort->isOpen());
    QVERIFY(w->statusBar()->currentMessage().contains(" lost"));
    QVERIFY(!w->connection->commStatus());
    QCOMPARE(w->findChild<QAction *>("actionConnect")->text(), QString("Disconnect"));
    QVERIFY(w->findChild<QAction *>("actionConfig")->isEnabled());
}

// The box is unplugged and plugged in again on a new pty, which its link
// follows as tallyvue-boxsim --link does: the window, given the link, comes
// back by itself, gives the box its mode and shows its traffic again.
void TestE2e::replugReconnectsByItself()
{
    SimBoxConfig config;
    config.heartbeatMs = 100;
    SimBox box(config);
    QVERIFY(box.open());
    QTemporaryDir dir;
    const QString link = dir.filePath("tallyvue-box");
    QVERIFY(PtyLink::makeSymlink(link, box.portName()));
    connect(&box, &SimBox::portChanged, &box, [&](const QString &path) { PtyLink::makeSymlink(link, path); });
    // Unplugged, the device goes away, as tallyvue-boxsim's link does.
    connect(&box, &SimBox::hungUp, &box, [&] { QFile::remove(link); });
    TestWindow w;
    w->connection->link()->lostPortPoll()->setInterval(50);
    QVERIFY(PtyConnect::typePort(*w.window, link));
    w->findChild<QAction *>("actionConnect")->trigger();
    QTRY_VERIFY(logText(w).contains("POLL"));

    box.hangUp();
    const int answered = box.heartbeatsAnswered;
    QSerialPort *port = w->settings->serialPort;
    QTRY_VERIFY(!port->isOpen());
    QVERIFY(w->statusBar()->currentMessage().startsWith(link + " lost ("));
    QVERIFY(box.replug());
    QTRY_COMPARE(box.modeSetsReceived, 2);
    QVERIFY(port->isOpen());
    QCOMPARE(w->statusBar()->currentMessage(), link + " back, reconnected");
    w->logView()->clear();
    QTRY_VERIFY(logText(w).contains("POLL"));
    QTRY_VERIFY(box.heartbeatsAnswered > answered);
}

// As README.md tells it: tallyvue-boxsim with --link, the link typed into
// the port box, OK, Connect; the box's later unplug and replug are ridden out.
void TestE2e::boxsimFlowOfTheReadme()
{
    const QString tool = QCoreApplication::applicationDirPath() + "/../tools/tallyvue-boxsim";
    if (!QFileInfo(tool).isExecutable())
        QSKIP("tallyvue-boxsim is not built");
    TestWindow w; // first, so that Connect follows the box's start at once
    w->connection->link()->lostPortPoll()->setInterval(50);
    QTemporaryDir dir;
    const QString link = dir.filePath("tallyvue-box");
    QProcess box;
    box.start(tool, {"--link", link, "--speed", "10", "--hang-up-after", "2500", "--replug-after", "300"});
    QVERIFY(box.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(box.canReadLine(), 10000);
    QVERIFY(QFileInfo(link).isSymLink());

    QVERIFY(PtyConnect::typePort(*w.window, link));
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(w->statusBar()->currentMessage(), link + " openned");
    QTRY_VERIFY(logText(w).contains("POLL"));

    QTRY_VERIFY_WITH_TIMEOUT(w->statusBar()->currentMessage() == link + " back, reconnected", 10000);
    w->logView()->clear();
    QTRY_VERIFY(logText(w).contains("POLL"));
    box.terminate();
    QVERIFY(box.waitForFinished(5000));
}

// The box asks for an upgrade; the window boots it into its loader, reopens
// the port, sends the INI and DAT packets, and gives the box its mode again.
void TestE2e::wholeUpgradeThroughThePty()
{
    SimBoxConfig config;
    config.heartbeatMs = 200;
    SimBox box(config);
    QVERIFY(box.open());
    TestWindow w;
    QByteArray image;
    for (int i = 0; i < 2 * 768 + 464; ++i)
        image.append(char((i * 7 + 3) & 0xFF));
    const QByteArray ini = QByteArray("UP") + QByteArray::fromHex("0001" "0300" "0003") + QByteArray(4, '\0')
        + "2.0.1" + QByteArray(1, '\0');
    QVERIFY(QDir().mkpath(AppPaths::firmwareDir()));
    for (const auto &[name, content] : {std::pair {"/INI_2.0.1.bin", ini}, std::pair {"/DAT_2.0.1.bin", image}}) {
        QFile file(AppPaths::firmwareDir() + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    connectTo(w, box);
    QTRY_VERIFY(logText(w).contains("POLL"));
    QSignalSpy entered(&box, &SimBox::loaderEntered);
    QSignalSpy left(&box, &SimBox::loaderLeft);

    box.requestUpgrade();
    QTRY_COMPARE(entered.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(left.size(), 1, 30000);
    QCOMPARE(box.lastLoaderResult(), image);
    QLabel *status = w->dialogFirmware->findChild<QLabel *>("labelStatus");
    QVERIFY(status);
    QTRY_COMPARE(status->text(), QString("Upgrade end: upgrade succeeded, firmware version 2.0.1 sent"));
    // After the upgrade the window reopens the port and sends the mode again.
    QTRY_COMPARE_WITH_TIMEOUT(box.modeSetsReceived, 2, 5000);
    QVERIFY(!w->fwUpgrade->upgradeInProgress);
    QTRY_COMPARE(w->boxFirmwareVersion, QString("2.0.1")); // the box runs its new firmware
    w->logView()->clear();
    QTRY_VERIFY(logText(w).contains("POLL"));
}

// The watchdog's reopening keeps the file; Disconnect, another mode and
// Connect begin the next one. Each holds frames the box sent, in order.
void TestE2e::recordingAcrossReopenAndModeChange()
{
    SimBoxConfig config;
    config.speed = 5;
    config.heartbeatMs = 100;
    SimBox box(config);
    QVERIFY(box.open());
    QList<QByteArray> sent;
    connect(&box, &SimBox::frameSent, this, [&sent](const QByteArray &frame) { sent << frame; });
    TestWindow w;
    w->connection->link()->linkWatchdog()->setInterval(400);
    connectTo(w, box);
    QTRY_VERIFY(logText(w).contains("POLL"));
    const QString first = w->connection->link()->recorder()->currentFile();
    QVERIFY(!first.isEmpty());

    box.silence(1500);
    QTRY_COMPARE_WITH_TIMEOUT(DebugLog::count("port reconnected:"), 1, 5000);
    const int answered = box.heartbeatsAnswered;
    QTRY_VERIFY_WITH_TIMEOUT(box.heartbeatsAnswered > answered, 5000);
    QCOMPARE(w->connection->link()->recorder()->currentFile(), first);

    w->findChild<QAction *>("actionConnect")->trigger(); // close
    w->settings->comboBoxMode->setCurrentIndex(4);
    w->boxFirmwareVersion.clear();
    w->findChild<QAction *>("actionConnect")->trigger();
    QTRY_COMPARE(w->boxFirmwareVersion, QString("SIM_1.0.0"));
    QTRY_VERIFY(logText(w).contains("Serial number registration started"));
    const QString second = w->connection->link()->recorder()->currentFile();
    w->findChild<QAction *>("actionConnect")->trigger(); // close
    QVERIFY(!second.isEmpty() && second != first);
    QCOMPARE(QDir(AppPaths::captureDir()).entryList(QDir::Files).size(), 2);

    const CaptureRead firstRead = readCapture(first);
    const CaptureRead secondRead = readCapture(second);
    QCOMPARE(firstRead.error + secondRead.error, QString());
    const QList<CaptureRecord> &before = firstRead.records;
    const QList<CaptureRecord> &after = secondRead.records;
    // Each file holds its connection's turns among the frames.
    const auto kinds = [](const CaptureRead &read) {
        QList<LinkEvent::Kind> list;
        for (const LinkEvent &e : read.linkEvents)
            list << e.kind;
        return list;
    };
    using K = LinkEvent::Kind;
    QCOMPARE(kinds(firstRead), QList<K>({K::Connected, K::WatchdogReopen, K::Disconnected}));
    QCOMPARE(kinds(secondRead), QList<K>({K::Connected, K::Disconnected}));
    QCOMPARE(secondRead.linkEvents[0].mode, 4);
    QVERIFY(inOrderOf(before, sent));
    QVERIFY(inOrderOf(after, sent));
    // Frames from before and after the silence in the first file.
    bool gap = false;
    for (int i = 1; i < before.size(); ++i)
        gap = gap || before[i].timeUs - before[i - 1].timeUs >= 1000000;
    QVERIFY(gap);
    QCOMPARE(busModes(before), QSet<int>({0}));
    // Once the box has told its version, the second file holds ieBus traffic.
    QCOMPARE(busModes(after, AdapterFrame::TypeVersion), QSet<int>({4}));
}

QTEST_MAIN(TestE2e)
#include "tst_e2e.moc"
