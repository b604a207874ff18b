// Recording in the window, through a real pseudo-terminal: every good frame
// of a connection in the capture file, the status bar, the settings keys,
// and monitoring that goes on when recording cannot.
#include "base/apppaths.h"
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/capturerecorder.h"
#include "link/linksession.h"
#include "settings/settings.h"
#include "support/captureread.h"
#include "support/pty.h"
#include "support/ptyconnect.h"
#include "support/testwindow.h"
#include "support/tmpfs.h"
#include "ui_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSerialPort>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextBrowser>
#include <QtTest>

using namespace AdapterFrame;

namespace {
const QByteArray Heartbeat = QByteArray::fromHex("A55A0008050D0D0A"); // the window's answer

// Sends the frames and a box heartbeat behind them; its answer tells that the
// window has handled everything before it. heartbeats: those among the frames.
bool sendAndSettle(TestPty &pty, const QByteArray &bytes, int heartbeats = 0)
{
    const int answers = heartbeats + 1;
    return pty.write(bytes + build(0x42)) && pty.readAtLeast(8 * answers) == Heartbeat.repeated(answers);
}

QString logText(TestWindow &w)
{
    return w->logView()->toPlainText();
}
}

class TestRecording : public QObject
{
    Q_OBJECT
private slots:
    void everyGoodFrameRecorded();
    void settingsKeys_data();
    void settingsKeys();
    void recordingOff();
    void lostPortBackBeginsANewFile();
    void failureLeavesMonitoring_data();
    void failureLeavesMonitoring();
};

// All good frames as they came, of every type and mode, hidden or not; no
// bad frame and no noise. The label names the file while it is written.
void TestRecording::everyGoodFrameRecorded()
{
    TestPty pty;
    TestWindow w;
    w->settings->ui->checkBoxPoll->setChecked(false); // POLL is not shown, but recorded
    const qint64 before = CaptureFile::nowUs();
    QVERIFY(PtyConnect::connect(*w.window, pty));
    const QString path = w->connection->link()->recorder()->currentFile();
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(AppPaths::captureDir()).absoluteFilePath());
    QVERIFY(CaptureFile::isCaptureName(QFileInfo(path).fileName()));
    QVERIFY(!w->recording->label()->isHidden());
    QCOMPARE(w->recording->label()->text(), "Recording " + QFileInfo(path).fileName());
    QCOMPARE(w->statusBar()->currentMessage(), w->settings->serialPort->portName() + " openned");

    const QList<QByteArray> good{busData(10, 12, 0, 0, QByteArray::fromHex("0B010B00")),
                                 busData(20, 22, 1, 3, QByteArray("AT")),
                                 build(0x04),
                                 build(TypeVersion, QByteArray("\x03" "2.0", 4)),
                                 build(TypeNone)};
    QByteArray badCheck = busData(30, 32, 0, 0, QByteArray::fromHex("0B010B00"));
    badCheck[badCheck.size() - 3] = char(badCheck[badCheck.size() - 3] ^ 0x21);
    QVERIFY(sendAndSettle(pty, QByteArray::fromHex("0011") + good[0] + badCheck + good[1] + good[2], 1));
    QVERIFY(sendAndSettle(pty, good[3] + good[4]));
    QVERIFY(!logText(w).contains("M-> 0B 0B"));
    w->findChild<QAction *>("actionConnect")->trigger(); // close
    QVERIFY(w->recording->label()->isHidden());
    const qint64 after = CaptureFile::nowUs();

    const CaptureRead read = readCapture(path);
    QCOMPARE(read.error + read.skipped, QString());
    const QList<CaptureRecord> &records = read.records;
    const QList<QByteArray> expected{good[0], good[1], good[2], build(0x42), good[3], good[4], build(0x42)};
    QCOMPARE(records.size(), expected.size());
    qint64 previous = before;
    for (int i = 0; i < records.size(); ++i) {
        QCOMPARE(records[i].bytes, expected[i]);
        QVERIFY(records[i].timeUs >= previous && records[i].timeUs <= after);
        previous = records[i].timeUs;
    }
}

void TestRecording::settingsKeys_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("capture");
    QTest::addColumn<int>("keepMiB");
    QTest::newRow("defaults") << QByteArray() << true << 4096;
    QTest::newRow("stored") << QByteArray("[General]\ncapture=false\ncaptureKeepMiB=100\n") << false << 100;
    QTest::newRow("no number") << QByteArray("[General]\ncapture=true\ncaptureKeepMiB=lots\n") << true << 4096;
    QTest::newRow("negative") << QByteArray("[General]\ncaptureKeepMiB=-5\n") << true << 4096;
}

// Read at start, written back on close.
void TestRecording::settingsKeys()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, capture);
    QFETCH(int, keepMiB);
    TestWindow w(ini);
    QCOMPARE(w->connection->link()->recorder()->isEnabled(), capture);
    QCOMPARE(w->connection->link()->recorder()->keepBytes(), keepMiB * CaptureRecorder::MiB);
    const QString iniPath = w.dir.filePath("settings.ini");
    w.closeAndReadSettings();
    QSettings stored(iniPath, QSettings::IniFormat);
    QCOMPARE(stored.value("capture").toString(), QString(capture ? "true" : "false"));
    QCOMPARE(stored.value("captureKeepMiB").toString(), QString::number(keepMiB));
}

void TestRecording::recordingOff()
{
    TestPty pty;
    TestWindow w("[General]\ncapture=false\n");
    QVERIFY(PtyConnect::connect(*w.window, pty));
    QVERIFY(sendAndSettle(pty, busData(1, 2, 0, 0, QByteArray::fromHex("0B010B00"))));
    QTRY_VERIFY(logText(w).contains("M-> 0B 0B"));
    QVERIFY(!w->connection->link()->recorder()->isRecording());
    QVERIFY(w->recording->label()->isHidden());
    QVERIFY(!QFileInfo::exists(AppPaths::captureDir()));
}

// A lost port closes its file; when it comes back by itself, that is a new
// connection with a file of its own.
void TestRecording::lostPortBackBeginsANewFile()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("box");
    auto first = std::make_unique<TestPty>();
    TestWindow w;
    w->connection->link()->lostPortPoll()->setInterval(20);
    QVERIFY(QFile::link(first->slavePath(), link));
    QVERIFY(PtyConnect::typePort(*w.window, link));
    w->findChild<QAction *>("actionConnect")->trigger();
    QCOMPARE(first->readAtLeast(10).size(), 10); // the mode set
    QVERIFY(sendAndSettle(*first, build(TypeNone)));
    const QString before = w->connection->link()->recorder()->currentFile();
    QVERIFY(!before.isEmpty());

    first->hangUp();
    QTRY_VERIFY(!w->settings->serialPort->isOpen());
    QVERIFY(!w->connection->link()->recorder()->isRecording());
    QVERIFY(w->recording->label()->isHidden());
    // No dangling link while the port is away: another process may be given
    // the number of the closed pty.
    QVERIFY(QFile::remove(link));
    first.reset();
    TestPty second;
    QVERIFY(QFile::link(second.slavePath(), link));
    QTRY_VERIFY(w->settings->serialPort->isOpen());
    QCOMPARE(second.readAtLeast(10).size(), 10);
    QVERIFY(sendAndSettle(second, build(0x04), 1));
    const QString after = w->connection->link()->recorder()->currentFile();
    QVERIFY(!after.isEmpty() && after != before);
    QVERIFY(!w->recording->label()->isHidden());
    w->findChild<QAction *>("actionConnect")->trigger(); // close

    QCOMPARE(readCapture(before).frames, QList<QByteArray>({build(TypeNone), build(0x42)}));
    QCOMPARE(readCapture(after).frames, QList<QByteArray>({build(0x04), build(0x42)}));
}

void TestRecording::failureLeavesMonitoring_data()
{
    QTest::addColumn<bool>("diskFull"); // else the folder cannot be made
    QTest::addColumn<bool>("tmpfs");    // the full disk: a tmpfs, else the writer's disk-room seam
    QTest::newRow("disk full") << true << true;
    QTest::newRow("disk full, seam") << true << false;
    QTest::newRow("folder cannot be made") << false << false;
}

// Recording stops with a message in the status bar; frames are decoded and
// answered as before, and what was recorded reads back clean.
void TestRecording::failureLeavesMonitoring()
{
    QFETCH(bool, diskFull);
    QFETCH(bool, tmpfs);
    TestPty pty;
    TestWindow w;
    w->settings->comboBoxMode->setCurrentIndex(3); // raw lines
    w->connection->link()->recorder()->setSyncInterval(5);
    std::unique_ptr<SmallDisk> disk;
    QString expected;
    if (diskFull) {
        disk = std::make_unique<SmallDisk>(tmpfs ? SmallDisk::Kind::Tmpfs : SmallDisk::Kind::Seam,
                                           AppPaths::captureDir(), 8);
        if (!disk->isReady())
            QSKIP(qPrintable(disk->error()));
    } else {
        QFile blocker(AppPaths::captureDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        expected = "cannot create the folder " + AppPaths::captureDir();
    }
    QVERIFY(PtyConnect::connect(*w.window, pty));
    const QString path = w->connection->link()->recorder()->currentFile();
    if (diskFull) {
        QVERIFY(!path.isEmpty());
        expected = "cannot write " + path + ": the disk is full";
        const QByteArray big = busData(1, 2, 0, 3, QByteArray(300, 'C'));
        for (int i = 0; i < 200 && w->connection->link()->recorder()->isRecording(); ++i)
            QVERIFY(sendAndSettle(pty, big));
    }
    QTRY_COMPARE(w->statusBar()->currentMessage(), "Recording stopped: " + expected + "; monitoring goes on");
    QCOMPARE(w->recording->label()->text(), QString("Not recording"));
    QVERIFY(!w->recording->label()->isHidden());

    QVERIFY(sendAndSettle(pty, busData(5, 6, 0, 3, QByteArray::fromHex("DEADBEEF"))));
    QTRY_VERIFY(logText(w).contains("DE AD BE EF"));
    QVERIFY(w->settings->serialPort->isOpen());
    if (diskFull) {
        const CaptureRead read = readCapture(path);
        QCOMPARE(read.status, CaptureReader::Status::End);
        QVERIFY(!read.frames.isEmpty());
    }
}

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
