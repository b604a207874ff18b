// The recorder: one capture file per connection and per 256 MiB, the folder
// kept below its limit (oldest first, never a file another process writes),
// records on the disk within the sync interval, and recording that stops
// cleanly when the disk is full.
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/capturerecorder.h"
#include "support/captureread.h"
#include "support/tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <cstdio>

using namespace CaptureFile;

namespace {
const QDateTime StartTime(QDate(2025, 3, 4), QTime(5, 6, 7));

QByteArray frame(int i)
{
    return AdapterFrame::busData(quint32(i), quint32(i + 1), 0, 0, QByteArray::fromHex("0B010B00"));
}

QList<QByteArray> framesIn(const QString &path)
{
    return readCapture(path).frames;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

bool makeFile(const QString &path, int size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// A frame of 318 bytes, each of them its own.
QByteArray bigFrame(int i)
{
    return AdapterFrame::busData(quint32(i), quint32(i + 1), 0, 3, QByteArray(300, char('A' + i % 26)));
}

// A recorder on a folder of the test, with a clock that stands still.
struct Recorder
{
    explicit Recorder(const QString &folder)
    {
        recorder.setFolder(folder);
        recorder.setClock([this] { return now; });
    }
    CaptureRecorder recorder;
    QDateTime now = StartTime;
};
}

class TestCaptureRecorder : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void newFilePerStart();
    void newFileBeyondTheLargestSize();
    void oldestCapturesDeleted();
    void oldestByTimeThenNumber();
    void captureOfAnotherProcessKept();
    void recordsOnTheDiskWithinTheSyncInterval();
    void recordDueForASyncSyncedAtOnce();
    void offRecordsNothing();
    void folderThatCannotBeMade();
    void fullDiskStopsRecording_data();
    void fullDiskStopsRecording();
    void nearlyFullDiskKeepsWhatFit_data();
    void nearlyFullDiskKeepsWhatFit();
    void singleFileForAWholeRun();
    void singleFileThatCannotBeMade();

private:
    QString folder(const char *name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestCaptureRecorder::newFilePerStart()
{
    const QString dir = folder("per-start");
    Recorder r(dir);
    QSignalSpy files(&r.recorder, &CaptureRecorder::fileChanged);
    QVERIFY(r.recorder.start());
    const QString first = dir + "/Capture_20250304_050607.pcap";
    QCOMPARE(r.recorder.currentFile(), first);
    for (int i = 0; i < 3; ++i)
        r.recorder.record(frame(i), i);
    r.recorder.stop();
    QVERIFY(!r.recorder.isRecording());

    // Within the same second: the next free name; the first file stays.
    QVERIFY(r.recorder.start());
    r.recorder.record(frame(9), 9);
    QVERIFY(r.recorder.start());
    r.recorder.stop();
    const QString second = dir + "/Capture_20250304_050607_2.pcap";
    const QString third = dir + "/Capture_20250304_050607_3.pcap";
    QCOMPARE(files.size(), 6);
    QCOMPARE(files[0][0].toString(), first);
    QCOMPARE(files[1][0].toString(), QString());
    QCOMPARE(files[2][0].toString(), second);
    QCOMPARE(files[4][0].toString(), third);
    QCOMPARE(framesIn(first), QList<QByteArray>({frame(0), frame(1), frame(2)}));
    QCOMPARE(framesIn(second), QList<QByteArray>({frame(9)}));
    QCOMPARE(framesIn(third), QList<QByteArray>());
    QCOMPARE(CaptureReader::readAll(first)[2].timeUs, qint64(2));
}

// Each file stays within the largest size; read one after the other in name
// order, the files give every frame once, in order.
void TestCaptureRecorder::newFileBeyondTheLargestSize()
{
    const QString dir = folder("by-size");
    Recorder r(dir);
    const int recordSize = RecordHeaderSize + int(frame(0).size());
    r.recorder.setMaxFileBytes(FileHeaderSize + 3 * recordSize);
    QVERIFY(r.recorder.start());
    QList<QByteArray> sent;
    for (int i = 0; i < 10; ++i) {
        r.now = r.now.addSecs(1);
        sent << frame(i);
        r.recorder.record(sent.last(), i);
    }
    r.recorder.stop();
    const QStringList names = namesIn(dir);
    QCOMPARE(names.size(), 4);
    QList<QByteArray> read;
    for (const QString &name : names) {
        QVERIFY(isCaptureName(name));
        QVERIFY(QFileInfo(dir + "/" + name).size() <= FileHeaderSize + 3 * recordSize);
        read << framesIn(dir + "/" + name);
    }
    QCOMPARE(read, sent);
}

void TestCaptureRecorder::oldestCapturesDeleted()
{
    const QString dir = folder("keep");
    QVERIFY(QDir().mkpath(dir));
    const QStringList old{"Capture_20240101_000000.pcap", "Capture_20240102_000000.pcap",
                          "Capture_20240102_000000_2.pcap"};
    for (const QString &name : old)
        QVERIFY(makeFile(dir + "/" + name, 1000));
    QVERIFY(makeFile(dir + "/notes.txt", 5000));          // not a capture: never counted
    QVERIFY(makeFile(dir + "/Capture_mine.pcap", 5000));  // nor this one
    Recorder r(dir);
    r.recorder.setSyncInterval(10);
    r.recorder.setKeepBytes(2100);

    // A new file: 3000 bytes of old captures and its header are too many.
    QVERIFY(r.recorder.start());
    QCOMPARE(namesIn(dir), QStringList({"Capture_20240102_000000.pcap", "Capture_20240102_000000_2.pcap",
                                        "Capture_20250304_050607.pcap", "Capture_mine.pcap", "notes.txt"}));
    // The file being written grows past the limit: the next oldest goes.
    for (int i = 0; i < 3; ++i)
        r.recorder.record(frame(i), i);
    QTRY_VERIFY(!QFileInfo::exists(dir + "/" + old[1]));
    QVERIFY(QFileInfo::exists(dir + "/" + old[2]));
    // Nothing left to delete but the file being written: it stays.
    r.recorder.setKeepBytes(0);
    QTRY_VERIFY(!QFileInfo::exists(dir + "/" + old[2]));
    QCOMPARE(namesIn(dir), QStringList({"Capture_20250304_050607.pcap", "Capture_mine.pcap", "notes.txt"}));
    r.recorder.record(frame(3), 3);
    r.recorder.stop();
    QCOMPARE(framesIn(dir + "/Capture_20250304_050607.pcap").size(), 4);
}

// Mended: by the names as text, _10 went before _2.
void TestCaptureRecorder::oldestByTimeThenNumber()
{
    const QString dir = folder("order");
    QVERIFY(QDir().mkpath(dir));
    for (const char *name : {"Capture_20240102_000000_10.pcap", "Capture_20240102_000000_2.pcap",
                             "Capture_20240102_000000.pcap", "Capture_20240101_235959_3.pcap"})
        QVERIFY(makeFile(dir + "/" + name, 1000));
    Recorder r(dir);
    r.recorder.setKeepBytes(1050); // one old file beside the new one's header
    QVERIFY(r.recorder.start());
    QCOMPARE(namesIn(dir), QStringList({"Capture_20240102_000000_10.pcap", "Capture_20250304_050607.pcap"}));
}

// Mended: the oldest capture was deleted while another Tallyvue on the same
// folder was writing it.
void TestCaptureRecorder::captureOfAnotherProcessKept()
{
    const QString dir = folder("shared");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(makeFile(dir + "/Capture_20240101_000001.pcap", 1000));
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {"--hold-capture", dir});
    QVERIFY2(other.waitForStarted(5000), qPrintable(other.errorString()));
    QVERIFY(other.canReadLine() || other.waitForReadyRead(10000));
    const QString held = QString::fromLocal8Bit(other.readLine()).trimmed();
    QCOMPARE(held, dir + "/Capture_20240101_000000.pcap");

    Recorder r(dir);
    r.recorder.setKeepBytes(0);
    QVERIFY(r.recorder.start());
    QCOMPARE(namesIn(dir), QStringList({"Capture_20240101_000000.pcap", "Capture_20250304_050607.pcap"}));
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(framesIn(held), QList<QByteArray>({frame(1)}));

    // Closed, it is an old capture like any other. (So is the file closed
    // by the next start, once its last wait for the disk is over.)
    r.recorder.setSyncInterval(10);
    QVERIFY(r.recorder.start());
    QTRY_COMPARE(namesIn(dir), QStringList({"Capture_20250304_050607_2.pcap"}));
}

// What a crash or a pulled plug would leave: the records of the last sync.
void TestCaptureRecorder::recordsOnTheDiskWithinTheSyncInterval()
{
    Recorder r(folder("sync"));
    r.recorder.setSyncInterval(50);
    QVERIFY(r.recorder.start());
    const QString path = r.recorder.currentFile();
    r.recorder.record(frame(1), 1);
    QCOMPARE(framesIn(path).size(), 0); // still in the buffer
    QTRY_COMPARE(framesIn(path), QList<QByteArray>({frame(1)}));
    r.recorder.record(frame(2), 2);
    QTRY_COMPARE(framesIn(path), QList<QByteArray>({frame(1), frame(2)}));
}

// An idle box's heartbeat, once a second, goes to the disk as it is
// recorded: no timer of the recorder's own wakes the window in between.
void TestCaptureRecorder::recordDueForASyncSyncedAtOnce()
{
    Recorder r(folder("at-once"));
    qint64 now = 0;
    r.recorder.setSteadyClock([&now] { return now; });
    r.recorder.setSyncInterval(1000);
    QVERIFY(r.recorder.start());
    const QString path = r.recorder.currentFile();
    auto *timer = r.recorder.findChild<QTimer *>("captureSyncTimer");
    QVERIFY(timer);
    for (int second = 1; second <= 3; ++second) {
        now = second * 1000 - 100; // a heartbeat a little early
        r.recorder.record(frame(second), second);
        QCOMPARE(framesIn(path).size(), second);
        QVERIFY(!timer->isActive());
        QThreadPool::globalInstance()->waitForDone(); // a second later, the disk is long done
    }
    // One that comes early in the interval waits for the timer.
    now += 10;
    r.recorder.record(frame(4), 4);
    QCOMPARE(framesIn(path).size(), 3);
    QVERIFY(timer->isActive());
}

void TestCaptureRecorder::offRecordsNothing()
{
    const QString dir = folder("off");
    Recorder r(dir);
    QSignalSpy files(&r.recorder, &CaptureRecorder::fileChanged);
    QSignalSpy failures(&r.recorder, &CaptureRecorder::failed);
    r.recorder.setEnabled(false);
    QVERIFY(!r.recorder.start());
    r.recorder.record(frame(1), 1);
    QVERIFY(!r.recorder.isRecording());
    QVERIFY(!QFileInfo::exists(dir));
    QCOMPARE(files.size() + failures.size(), 0);
}

void TestCaptureRecorder::folderThatCannotBeMade()
{
    const QString blocker = folder("a-file");
    QVERIFY(makeFile(blocker, 10));
    Recorder r(blocker + "/captures");
    QSignalSpy failures(&r.recorder, &CaptureRecorder::failed);
    QVERIFY(!r.recorder.start());
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0][0].toString(), "cannot create the folder " + blocker + "/captures");
    QCOMPARE(r.recorder.lastError(), failures[0][0].toString());
    r.recorder.record(frame(1), 1);
    QVERIFY(!r.recorder.isRecording());
}

// The disk fills up: recording stops once, with the reason, and the file
// reads back clean up to its last whole record.
void TestCaptureRecorder::fullDiskStopsRecording_data()
{
    QTest::addColumn<bool>("tmpfs"); // else the writer's disk-room seam
    QTest::newRow("tmpfs") << true;
    QTest::newRow("seam") << false;
}

void TestCaptureRecorder::fullDiskStopsRecording()
{
    QFETCH(bool, tmpfs);
    const QString dir = folder(tmpfs ? "full" : "full-seam");
    SmallDisk disk(tmpfs ? SmallDisk::Kind::Tmpfs : SmallDisk::Kind::Seam, dir, 8);
    if (!disk.isReady())
        QSKIP(qPrintable(disk.error()));
    Recorder r(dir);
    r.recorder.setSyncInterval(5);
    QSignalSpy files(&r.recorder, &CaptureRecorder::fileChanged);
    QSignalSpy failures(&r.recorder, &CaptureRecorder::failed);
    QVERIFY(r.recorder.start());
    const QString path = r.recorder.currentFile();
    const QByteArray big = AdapterFrame::busData(1, 2, 0, 3, QByteArray(300, 'C'));
    QList<QByteArray> sent;
    for (int i = 0; i < 200 && failures.isEmpty(); ++i) {
        sent << big;
        r.recorder.record(big, i);
        failures.wait(1);
    }
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0][0].toString(), "cannot write " + path + ": the disk is full");
    QCOMPARE(files.last()[0].toString(), QString());
    QVERIFY(!r.recorder.isRecording());
    const qint64 size = QFileInfo(path).size();
    r.recorder.record(big, 999);
    QCOMPARE(QFileInfo(path).size(), size);

    const CaptureRead read = readCapture(path);
    QCOMPARE(read.status, CaptureReader::Status::End);
    QVERIFY(!read.frames.isEmpty() && read.frames.size() < sent.size());
    QCOMPARE(read.frames, sent.mid(0, read.frames.size()));
    QCOMPARE(size, FileHeaderSize + read.frames.size() * (RecordHeaderSize + big.size()));
}

void TestCaptureRecorder::nearlyFullDiskKeepsWhatFit_data()
{
    QTest::addColumn<int>("syncMs");
    QTest::addColumn<int>("frames");
    QTest::newRow("the buffer fills up") << 3600000 << 500; // the writer flushes at 128 KiB
    QTest::newRow("a burst before the sync") << 20 << 300;  // the timer flushes 100 KiB
}

// Mended: a flush that did not fit lost all of its records, so a 64 KiB disk
// kept none; now the file keeps every whole record that fit.
void TestCaptureRecorder::nearlyFullDiskKeepsWhatFit()
{
    QFETCH(int, syncMs);
    QFETCH(int, frames);
    const QString dir = folder("nearly-full-") + QString::number(syncMs);
    TmpfsMount disk(dir, 64);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.error()));
    Recorder r(dir);
    r.recorder.setSyncInterval(syncMs);
    QSignalSpy failures(&r.recorder, &CaptureRecorder::failed);
    QVERIFY(r.recorder.start());
    const QString path = r.recorder.currentFile();
    QList<QByteArray> sent;
    for (int i = 0; i < frames && failures.isEmpty(); ++i) {
        sent << bigFrame(i);
        r.recorder.record(sent.last(), i);
    }
    QTRY_COMPARE(failures.size(), 1);
    QCOMPARE(failures[0][0].toString(), "cannot write " + path + ": the disk is full");

    const CaptureRead read = readCapture(path);
    QCOMPARE(read.status, CaptureReader::Status::End);
    QCOMPARE(read.frames, sent.mid(0, read.frames.size()));
    const qint64 recordSize = RecordHeaderSize + sent[0].size();
    const qint64 size = QFileInfo(path).size();
    QCOMPARE(size, FileHeaderSize + read.frames.size() * recordSize);
    const qint64 capacity = QStorageInfo(dir).bytesTotal();
    QVERIFY2(size > capacity - recordSize, qPrintable(QString("%1 bytes kept of %2").arg(size).arg(capacity)));
}

// One named file: connection after connection goes on in it, the folder is
// neither made nor pruned.
void TestCaptureRecorder::singleFileForAWholeRun()
{
    const QString path = m_dir.filePath("run.pcap");
    Recorder r(folder("unused"));
    r.recorder.setKeepBytes(0);
    r.recorder.setMaxFileBytes(FileHeaderSize + 40);
    r.recorder.setSingleFile(path);
    QSignalSpy files(&r.recorder, &CaptureRecorder::fileChanged);
    QVERIFY(r.recorder.start());
    r.recorder.record(frame(1), 1);
    r.recorder.record(frame(2), 2);
    r.recorder.stop(); // a lost port: the file goes on
    QVERIFY(r.recorder.isRecording());
    QVERIFY(r.recorder.start());
    r.recorder.record(frame(3), 3);
    QCOMPARE(r.recorder.recordedFrames(), 3);
    r.recorder.close();
    QVERIFY(!r.recorder.isRecording());
    QCOMPARE(framesIn(path), QList<QByteArray>({frame(1), frame(2), frame(3)}));
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0][0].toString(), path);
    QVERIFY(!QFileInfo::exists(folder("unused")));
    // Begun once: a later start() does not overwrite it.
    QVERIFY(!r.recorder.start());
    QCOMPARE(framesIn(path).size(), 3);
}

void TestCaptureRecorder::singleFileThatCannotBeMade()
{
    const QString path = m_dir.filePath("no/folder/run.pcap");
    Recorder r(folder("unused"));
    r.recorder.setSingleFile(path);
    QSignalSpy failures(&r.recorder, &CaptureRecorder::failed);
    QVERIFY(!r.recorder.start());
    QCOMPARE(failures.size(), 1);
    QCOMPARE(r.recorder.lastError(), "cannot create " + path + ": No such file or directory");
    QVERIFY(!QFileInfo::exists(m_dir.filePath("no")));
}


// Run as "tst_capturerecorder --hold-capture FOLDER": another Tallyvue on the
// folder. It begins a capture named after 2024-01-01 00:00:00, records
// frame(1), prints the file's path and holds it open until its standard
// input closes.
static int holdCapture(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CaptureRecorder recorder;
    recorder.setFolder(QString::fromLocal8Bit(argv[2]));
    recorder.setClock([] { return QDateTime(QDate(2024, 1, 1), QTime(0, 0)); });
    if (!recorder.start())
        return 1;
    recorder.record(frame(1), 1);
    std::printf("%s\n", qPrintable(recorder.currentFile()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    recorder.stop();
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--hold-capture") == 0)
        return holdCapture(argc, argv);
    QCoreApplication app(argc, argv);
    TestCaptureRecorder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_capturerecorder.moc"
