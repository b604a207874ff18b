// Capture files: the pcap writer and reader, damaged and foreign files, a
// full disk, and the Wireshark tools opening what Tallyvue writes.
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/capturewriter.h"
#include "session/decodesession.h"
#include "sim/simmodes.h"
#include "support/captureread.h"
#include "support/tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace AdapterFrame;
using namespace CaptureFile;

namespace {
// In microseconds, the unit in which capture times are written and read here.
constexpr qint64 FirstUs = 1735689600000000; // 2025-01-01 00:00 UTC

// What the box sends: its version, heartbeats, a frame of type 0x00, the bus
// data of an MDB and an ieBus cycle, and a long frame last.
QList<QByteArray> sampleFrames()
{
    // The version payload is a length byte, 9, followed by its 9 characters, hence the explicit
    // size of 10.
    QList<QByteArray> frames{build(TypeVersion, QByteArray("\x09SIM_1.0.0", 10)), build(0x04)};
    frames << SimModes::cycleFrames(DecodeSession::ModeMdb, 1);
    frames << build(TypeNone);
    frames << SimModes::cycleFrames(DecodeSession::ModeIss, 1);
    frames << busData(7, 9, 1, 3, QByteArray(40, 'A'));
    return frames;
}

// The step of 1.234567 seconds changes both the seconds and the microseconds of a record, so a
// mix-up of the two parts shows. The product is 64 bits wide; in an int it would overflow from
// index 1740 on.
qint64 timeOf(int index)
{
    return FirstUs + index * qint64(1234567);
}

// Record i gets the time timeOf(i), which the tests rely on when they read back. The result of
// close() counts as well, since bytes still buffered may fail to reach the disk until then.
bool writeCapture(const QString &path, const QList<QByteArray> &records, int linkType = LinkTypeAdapter)
{
    CaptureWriter writer(linkType);
    if (!writer.open(path))
        return false;
    for (int i = 0; i < records.size(); ++i) {
        if (!writer.write(timeOf(i), records[i]))
            return false;
    }
    return writer.close();
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when the function returns, so a reader may open the path right afterwards.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Low byte first whatever the host's own order: 65535 becomes FF FF 00 00.
void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Classic pcap made byte by byte, for records that no writer would make.
QByteArray rawHeader(quint32 linkType, quint32 snapLength = 65535)
{
    // The magic number in little-endian order, then version 2.4. With the four 32-bit fields that
    // follow, two of them zero, this makes 24 bytes.
    QByteArray out = QByteArray::fromHex("d4c3b2a1" "0200" "0400");
    appendLe32(out, 0);
    appendLe32(out, 0);
    appendLe32(out, snapLength);
    appendLe32(out, linkType);
    return out;
}

// The two lengths are given apart from the bytes, so that a record can claim more or less than it
// holds. The time is fixed at 1 second and 2 microseconds.
QByteArray rawRecord(const QByteArray &bytes, quint32 capturedLength, quint32 length)
{
    QByteArray out;
    appendLe32(out, 1);
    appendLe32(out, 2);
    appendLe32(out, capturedLength);
    appendLe32(out, length);
    return out + bytes;
}

// The honest record: both lengths are those of the bytes.
QByteArray rawRecord(const QByteArray &bytes)
{
    return rawRecord(bytes, quint32(bytes.size()), quint32(bytes.size()));
}

QList<QByteArray> bytesOf(const QList<CaptureRecord> &records)
{
    QList<QByteArray> out;
    for (const CaptureRecord &r : records)
        out << r.bytes;
    return out;
}
}

class TestCaptureFile : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void fileHeaderAndLinkType_data();
    void fileHeaderAndLinkType();
    void cutInsideTheLastRecord();
    void badFiles_data();
    void badFiles();
    void badRecords_data();
    void badRecords();
    void frameCheckStaysInsideTheRecord_data();
    void frameCheckStaysInsideTheRecord();
    void offsetsBehindARecordLibpcapCuts();
    void fullDeviceRefusedAtOpen();
    void fullDiskKeepsWholeRecords_data();
    void fullDiskKeepsWholeRecords();
    void newFileLeavesAnExistingOneAlone();
    void lockedWhileOpen();
    void openedByWiresharkTools();
    void openFileTakesRegularFilesOnly_data();
    void openFileTakesRegularFilesOnly();
    void skippingStopsAtTheLimit();
    void countsPast2To31();

private:
    // One folder for the whole run, removed with the test object. Files stay from one test
    // function to the next, so a name used twice is overwritten or, for a test of creation, in the
    // way.
    QTemporaryDir m_dir;
};

void TestCaptureFile::roundTrip()
{
    const QList<QByteArray> frames = sampleFrames();
    const QString path = m_dir.filePath("round.pcap");
    QVERIFY(writeCapture(path, frames));

    CaptureReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    CaptureRecord record;
    // Follows where the next record should start: 24 bytes for the file header, then 16 bytes plus
    // the frame for each record.
    qint64 offset = FileHeaderSize;
    for (int i = 0; i < frames.size(); ++i) {
        QVERIFY2(reader.next(record), qPrintable(QString::number(i) + reader.errorString()));
        QCOMPARE(record.bytes, frames[i]);
        QCOMPARE(record.timeUs, timeOf(i));
        QCOMPARE(record.number, i + 1);
        QCOMPARE(record.offset, offset);
        offset += RecordHeaderSize + frames[i].size();
    }
    // The call after the last record is what turns the status to End; a damaged file would return
    // false here too, so the status has to be checked.
    QVERIFY(!reader.next(record));
    QCOMPARE(reader.status(), CaptureReader::Status::End);
    QCOMPARE(reader.errorString(), QString());
    QCOMPARE(reader.skippedText(), QString());
    QCOMPARE(reader.recordsRead(), int(frames.size()));
    // The offset has now passed the last record, so equality means that the file holds nothing
    // behind it.
    QCOMPARE(QFileInfo(path).size(), offset);

    // The same bytes from a stream in memory and from a pipe, which cannot
    // tell positions: the offsets are counted all the same.
    QByteArray bytes = readFile(path);
    int ends[2];
    QVERIFY(pipe(ends) == 0);
    // The whole capture goes into the pipe before anyone reads, so it has to fit the pipe's buffer
    // or this call would block.
    QCOMPARE(::write(ends[1], bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(ends[1]);
    // The write end is closed by now, without which the reader would wait for more instead of
    // meeting the end. The memory stream reads from the buffer of bytes, which therefore has to
    // outlive the loop.
    for (std::FILE *stream : {fmemopen(bytes.data(), size_t(bytes.size()), "rb"), fdopen(ends[0], "rb")}) {
        QVERIFY(stream);
        CaptureReader again;
        QVERIFY(again.open(stream, "stream"));
        offset = FileHeaderSize;
        for (const QByteArray &frame : frames) {
            QVERIFY(again.next(record));
            QCOMPARE(record.bytes, frame);
            QCOMPARE(record.offset, offset);
            offset += RecordHeaderSize + frame.size();
        }
        QVERIFY(!again.next(record));
        QCOMPARE(again.status(), CaptureReader::Status::End);
    }
}

void TestCaptureFile::fileHeaderAndLinkType_data()
{
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("adapter frames, USER0") << LinkTypeAdapter << busData(1, 2, 0, 0, QByteArray::fromHex("0B010B00"));
    // LINKTYPE_MDB is newer than Debian's libpcap 1.10.
    QTest::newRow("MDB messages") << LinkTypeMdb << QByteArray::fromHex("00FF0B0B");
    QTest::newRow("Ethernet") << 1 << QByteArray(60, '\x11');
}

// A classic little-endian pcap header as the file's first 24 bytes, with the
// link type asked for; a reader for that type reads the records back.
void TestCaptureFile::fileHeaderAndLinkType()
{
    QFETCH(int, linkType);
    QFETCH(QByteArray, record);
    const QString path = m_dir.filePath(QString("type%1.pcap").arg(linkType));
    QVERIFY(writeCapture(path, {record, record}, linkType));
    // rawHeader() uses its default snap length of 65535, so this also pins the snap length that
    // the writer puts in its header.
    QCOMPARE(readFile(path).left(FileHeaderSize), rawHeader(quint32(linkType)));

    QString problem;
    // The link type has to be passed: without it the reader expects adapter frames and refuses
    // other captures, as badFiles() shows.
    const QList<CaptureRecord> records = CaptureReader::readAll(path, &problem, linkType);
    QCOMPARE(problem, QString());
    QCOMPARE(bytesOf(records), QList<QByteArray>({record, record}));
    QCOMPARE(records[1].timeUs, timeOf(1));
}

// Cut anywhere inside its last record, a capture gives every record before
// it and says where it stopped; cut at the record's start it is whole.
void TestCaptureFile::cutInsideTheLastRecord()
{
    const QList<QByteArray> frames = sampleFrames();
    const QString path = m_dir.filePath("whole.pcap");
    QVERIFY(writeCapture(path, frames));
    const QByteArray whole = readFile(path);
    // The size of the file less the last record's header and frame gives the offset at which that
    // record begins.
    const int lastStart = int(whole.size() - RecordHeaderSize - frames.last().size());
    const QList<QByteArray> allButLast = frames.mid(0, frames.size() - 1);
    const QString cutPath = m_dir.filePath("cut.pcap");
    // The first cut leaves nothing of the last record, the final one leaves it a single byte
    // short. In between, the cut passes through the record header and then through the frame.
    for (int cut = lastStart; cut < whole.size(); ++cut) {
        QVERIFY(writeFile(cutPath, whole.left(cut)));
        const CaptureRead read = readCapture(cutPath);
        QCOMPARE(read.frames, allButLast);
        if (cut == lastStart) {
            QCOMPARE(read.status, CaptureReader::Status::End);
            QCOMPARE(read.error, QString());
        } else {
            QCOMPARE(read.status, CaptureReader::Status::Damaged);
            // Record numbers start at 1, so the number of frames is also the number of the last
            // record.
            QCOMPARE(read.error, QString("%1: stopped at record %2 (byte offset %3): the record is cut short")
                                     .arg(cutPath).arg(frames.size()).arg(lastStart));
        }
    }
}

void TestCaptureFile::badFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // "(none)": no such file; "(folder)": a folder
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message"); // after the file's path
    const QByteArray header = rawHeader(LinkTypeAdapter);
    QTest::newRow("empty file: an empty capture") << QByteArray() << true << "";
    QTest::newRow("no such file") << QByteArray("(none)") << false << "cannot open %1: No such file or directory";
    QTest::newRow("a folder") << QByteArray("(folder)") << false << "cannot read %1: Is a directory";
    QTest::newRow("not pcap") << QByteArray("A5 5A 00 08 05 0D 0D 0A as text\n") << false
                              << "%1 is not a pcap capture (unknown file format)";
    // 10 of the 24 header bytes. An empty file is accepted while a partial header is not.
    QTest::newRow("file header cut short") << header.left(10) << false
                                           << "%1: stopped at byte offset 0: the file header is cut short";
    QTest::newRow("Ethernet") << rawHeader(1) << false
                              << "%1 is not a Tallyvue capture: its link type is 1 (EN10MB), not 147 (USER0)";
    QTest::newRow("MDB export") << rawHeader(LinkTypeMdb) << false
                                << "%1 is not a Tallyvue capture: its link type is 300 (MDB), not 147 (USER0)";
    QTest::newRow("header only") << header << true << "";
}

void TestCaptureFile::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    // The row's name serves as file name, which gives each row a path of its own.
    const QString path = m_dir.filePath(QTest::currentDataTag());
    if (content == "(folder)")
        QVERIFY(QDir().mkpath(path));
    else if (content != "(none)")
        QVERIFY(writeFile(path, content));
    CaptureReader reader;
    QCOMPARE(reader.open(path), opens);
    // arg() on a text without a place marker prints a warning, so an empty message is compared
    // without it.
    QCOMPARE(reader.errorString(), message.isEmpty() ? QString() : message.arg(path));
    CaptureRecord record;
    // A reader that failed to open may still be asked for a record: it returns false and its
    // status is Closed, which callers can tell from End.
    QVERIFY(!reader.next(record));
    QCOMPARE(reader.status(), opens ? CaptureReader::Status::End : CaptureReader::Status::Closed);
    QCOMPARE(reader.recordsRead(), 0);
}

void TestCaptureFile::badRecords_data()
{
    QTest::addColumn<QByteArray>("bad"); // one raw record, header included
    QTest::addColumn<bool>("skipped");   // else reading stops at it
    QTest::addColumn<QString>("reason"); // where reading stops
    const QByteArray frame = busData(1, 2, 0, 0, QByteArray::fromHex("0B010B00"));
    QByteArray badCheck = frame;
    // The check byte is the third from the end, in front of the trailer 0D 0A. Flipping one bit of
    // it leaves the rest of the frame intact.
    badCheck[frame.size() - 3] = char(badCheck[frame.size() - 3] ^ 0x40);
    QByteArray longLength = frame; // claims more than the record holds
    // The high byte of the length goes from 0 to 1, which adds 256 to the claimed length. The
    // check byte is an XOR, so flipping its lowest bit too keeps it right, and the length is the
    // one thing wrong with the frame.
    longLength[2] = char(0x01);
    longLength[frame.size() - 3] = char(longLength[frame.size() - 3] ^ 0x01);
    QTest::newRow("check byte wrong") << rawRecord(badCheck) << true << "";
    QTest::newRow("length field beyond the record") << rawRecord(longLength) << true << "";
    QTest::newRow("a byte after the frame") << rawRecord(frame + '\0') << true << "";
    // Both frames are good by themselves, but a record has to hold exactly one.
    QTest::newRow("two frames in one record") << rawRecord(frame + frame) << true << "";
    QTest::newRow("no header") << rawRecord(QByteArray(1, '\0') + frame.mid(1)) << true << "";
    QTest::newRow("shorter than a frame") << rawRecord(frame.left(5)) << true << "";
    QTest::newRow("empty record") << rawRecord(QByteArray()) << true << "";
    // The record says that 10 bytes were captured of a longer frame, so libpcap reads it without
    // complaint and the frame check has to refuse it.
    QTest::newRow("cut by the snap length") << rawRecord(frame.left(10), 10, quint32(frame.size())) << true << "";
    QTest::newRow("captured length above length") << rawRecord(frame + "xy", quint32(frame.size()) + 2, quint32(frame.size()))
                                                  << true << "";
    // The text in brackets is libpcap's own, so the row depends on the wording of the installed
    // library.
    QTest::newRow("captured length of 2 GiB") << rawRecord(frame, 0x7FFFFFFF, 0x7FFFFFFF) << false
                                              << "the record is damaged (invalid packet capture length 2147483647, "
                                                 "bigger than snaplen of 65535)";
    // badRecords() puts another record behind these 9 bytes, and libpcap completes the 16-byte
    // header from it. The borrowed bytes 01 00 00 raise the captured length by 256, more than is
    // left in the file, so the record counts as cut short.
    QTest::newRow("record header cut short") << rawRecord(frame).left(9) << false << "the record is cut short";
}

// Between two good frames, a record that is no whole adapter frame is skipped
// and counted; a record that libpcap cannot read stops reading there.
void TestCaptureFile::badRecords()
{
    QFETCH(QByteArray, bad);
    QFETCH(bool, skipped);
    QFETCH(QString, reason);
    // The literal is split after the length byte because 1 is a hex digit, and the compiler would
    // otherwise read it as part of the escape.
    const QByteArray first = build(TypeVersion, QByteArray("\x03" "1.0", 4));
    const QByteArray last = busData(3, 4, 1, 0, QByteArray::fromHex("0001"));
    const QByteArray bytes = rawHeader(LinkTypeAdapter) + rawRecord(first) + bad + rawRecord(last);
    const QString path = m_dir.filePath("records.pcap");
    QVERIFY(writeFile(path, bytes));
    // The bad record is the second, so it starts behind the file header and one whole record.
    const int badOffset = FileHeaderSize + RecordHeaderSize + int(first.size());

    const CaptureRead read = readCapture(path);
    if (skipped) {
        QCOMPARE(read.frames, QList<QByteArray>({first, last}));
        // A skipped record keeps its number, so the good one behind it is record 3, not 2.
        QCOMPARE(read.records.last().number, 3);
        QCOMPARE(read.status, CaptureReader::Status::End);
        QCOMPARE(read.skipped, QString("%1: 1 record skipped that is not a whole adapter frame "
                                       "(the first is record 2 at byte offset %2)")
                                   .arg(path)
                                   .arg(badOffset));
    } else {
        // Damage ends the reading but does not take back the record already delivered; the good
        // one behind the damage is not reached.
        QCOMPARE(read.frames, QList<QByteArray>({first}));
        QCOMPARE(read.status, CaptureReader::Status::Damaged);
        QCOMPARE(read.error, QString("%1: stopped at record 2 (byte offset %2): %3").arg(path).arg(badOffset).arg(reason));
        QCOMPARE(read.skipped, QString());
    }
}

void TestCaptureFile::frameCheckStaysInsideTheRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("wellFormed");
    const QByteArray frame = busData(1, 2, 0, 0, QByteArray::fromHex("0B010B00"));
    QTest::newRow("whole frame") << frame << true;
    QTest::newRow("smallest frame") << build(0x05) << true;
    QTest::newRow("length field beyond the bytes") << frame.left(frame.size() - 1) << false;
    // Too short even for the smallest frame: 2 header bytes, 2 for the length, the type, the check
    // byte and 2 for the trailer make 8.
    QTest::newRow("7 bytes claiming 8") << build(0x05).left(7) << false;
    // The check byte 04 matches, being 06 XOR 02, so the length below the minimum is what has to
    // be caught.
    QTest::newRow("length field below 8") << QByteArray::fromHex("A55A0006020403") << false;
    QTest::newRow("trailer not 0D 0A") << QByteArray::fromHex("A55A0008050D0D00") << false;
    QTest::newRow("trailer bytes swapped") << QByteArray::fromHex("A55A0008050D0A0D") << false;
    QTest::newRow("header only") << QByteArray::fromHex("A55A") << false;
    QTest::newRow("one byte") << QByteArray::fromHex("A5") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

// The frame check, on bytes at the very end of a heap block: the sanitizer
// build catches any read past them, whatever the length field claims.
void TestCaptureFile::frameCheckStaysInsideTheRecord()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, wellFormed);
    // A QByteArray keeps a zero byte behind its data, which would hide a read one past the end, so
    // the bytes are copied to a block of their exact size.
    const size_t size = size_t(bytes.size());
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    // With no bytes to check, the pointer is set behind the one-byte block, so that reading even a
    // single byte is out of bounds.
    char *data = block.get() + (size ? 0 : 1);
    std::copy(bytes.cbegin(), bytes.cend(), data);
    QCOMPARE(isWellFormed(data, int(size)), wellFormed);
}

// libpcap cuts a record longer than the file's snap length and skips the
// rest; the records behind it keep their true offsets.
void TestCaptureFile::offsetsBehindARecordLibpcapCuts()
{
    const QByteArray small = build(0x04);
    const QByteArray large = busData(1, 2, 0, 3, QByteArray(40, 'D'));
    const QString path = m_dir.filePath("snap.pcap");
    // With a snap length of 30, the record with the 40-byte payload comes back cut. It is then no
    // whole frame and is skipped, which leaves two records.
    QVERIFY(writeFile(path, rawHeader(LinkTypeAdapter, 30) + rawRecord(small) + rawRecord(large) + rawRecord(small)));
    const QList<CaptureRecord> records = CaptureReader::readAll(path);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].number, 3);
    // The large frame counts with its full size in the file, not with the 30 bytes that libpcap
    // hands over. Adding up the captured lengths would give an offset that is too small.
    QCOMPARE(records[1].offset, FileHeaderSize + 2 * RecordHeaderSize + small.size() + large.size());
    QCOMPARE(records[1].bytes, small);
}

void TestCaptureFile::fullDeviceRefusedAtOpen()
{
    CaptureWriter writer;
    // Linux lets /dev/full be opened and fails the writes to it. To refuse it here, open() has to
    // push the file header out instead of leaving it in a buffer.
    QVERIFY(!writer.open("/dev/full"));
    QVERIFY(writer.failed());
    QCOMPARE(writer.errorString(), QString("cannot write /dev/full: the disk is full"));
    // Once failed, the writer stays failed and takes no more records.
    QVERIFY(!writer.write(FirstUs, build(0x04)));
    QVERIFY(QFileInfo::exists("/dev/full")); // a device is never removed
}

// Filled up while records come, the file keeps every whole record that fit,
// those of the flush that failed too, and reads back clean; the writer
// refuses every further record.
void TestCaptureFile::fullDiskKeepsWholeRecords_data()
{
    QTest::addColumn<bool>("tmpfs"); // else the writer's disk-room seam
    QTest::newRow("tmpfs") << true;
    QTest::newRow("seam") << false;
}

void TestCaptureFile::fullDiskKeepsWholeRecords()
{
    QFETCH(bool, tmpfs);
    // Each row gets a folder of its own, so the second does not meet the file of the first.
    const QString folder = m_dir.filePath(tmpfs ? "small-disk" : "small-disk-seam");
    SmallDisk disk(tmpfs ? SmallDisk::Kind::Tmpfs : SmallDisk::Kind::Seam, folder, 16);
    // Not every system lets the test set up its small disk, and that is no fault of the writer.
    if (!disk.isReady())
        QSKIP(qPrintable(disk.error()));
    const QString path = folder + "/full.pcap";
    CaptureWriter writer;
    QVERIFY(writer.open(path));
    const QByteArray frame = busData(1, 2, 0, 3, QByteArray(200, 'B'));
    // The size after the last flush that succeeded. The bytes up to here are known to be on the
    // disk, so the file may not end up shorter.
    qint64 whole = writer.size();
    int written = 0;
    // The bound ends the test if the disk never fills.
    while (written < 1000) {
        QVERIFY(writer.write(timeOf(written), frame));
        ++written;
        // Flushing after 7 records leaves several of them waiting at a time, so the failing flush
        // can hold some that still fit and some that do not.
        if (written % 7 == 0) {
            if (!writer.flush())
                break;
            whole = writer.size();
        }
    }
    QVERIFY2(writer.failed(), "the disk never filled up");
    QCOMPARE(writer.errorString(), QString("cannot write %1: the disk is full").arg(path));
    QVERIFY(!writer.write(FirstUs, frame));
    // close() reports the earlier failure again, so a caller that looks at nothing else still
    // learns of it.
    QVERIFY(!writer.close());
    const qint64 size = QFileInfo(path).size();
    const qint64 recordSize = RecordHeaderSize + frame.size();
    QVERIFY(size >= whole);
    // Behind the file header there is room for whole records alone; a remainder would be a partial
    // record left at the end.
    QCOMPARE((size - FileHeaderSize) % recordSize, 0);
    // Mended: the records of the failed flush that fit were cut off with the rest.
    QVERIFY2(size > disk.capacity() - recordSize,
             qPrintable(QString("%1 bytes kept of %2").arg(size).arg(disk.capacity())));
    QString problem;
    const QList<CaptureRecord> records = CaptureReader::readAll(path, &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(qint64(records.size()), (size - FileHeaderSize) / recordSize);
    // The writer's count has to match the file, not the calls to write(), some of which were
    // accepted and then lost.
    QCOMPARE(writer.records(), qint64(records.size()));
    QVERIFY(records.size() >= 7);
}

void TestCaptureFile::newFileLeavesAnExistingOneAlone()
{
    const QString path = m_dir.filePath("taken.pcap");
    {
        // No close() is called: the end of the block destroys the writer, and the read further
        // down shows that the record is in the file by then.
        CaptureWriter first;
        QVERIFY(first.open(path));
        QVERIFY(first.write(FirstUs, build(0x04)));
    }
    CaptureWriter second;
    QVERIFY(!second.open(path, CaptureWriter::Creation::New));
    // The expected text comes from the system's message for EEXIST, so the test does not depend on
    // its wording.
    QCOMPARE(second.errorString(), "cannot create " + path + ": " + qt_error_string(EEXIST));
    QCOMPARE(readCapture(path).frames, QList<QByteArray>({build(0x04)}));
    // The writer that was refused can be opened again. Replace empties the file, so the old frame
    // is gone although nothing new is written.
    QVERIFY(second.open(path, CaptureWriter::Creation::Replace));
    QVERIFY(second.close());
    QCOMPARE(readCapture(path).frames, QList<QByteArray>());
}

// Seen through another open file of the same process as another process would
// see it; across processes in tst_capturerecorder.
void TestCaptureFile::lockedWhileOpen()
{
    const QString path = m_dir.filePath("locked.pcap");
    CaptureWriter writer;
    QVERIFY(!CaptureWriter::isBeingWritten(path)); // no file
    // The lock goes with the open writer, not with the file: it is there right after open() and
    // gone after close(), while the file stays.
    QVERIFY(writer.open(path));
    QVERIFY(CaptureWriter::isBeingWritten(path));
    QVERIFY(writer.close());
    QVERIFY(!CaptureWriter::isBeingWritten(path));
    QVERIFY(!CaptureWriter::isBeingWritten(path)); // a look leaves no lock behind
}

void TestCaptureFile::openedByWiresharkTools()
{
    const QString capinfos = QStandardPaths::findExecutable("capinfos");
    const QString tshark = QStandardPaths::findExecutable("tshark");
    if (capinfos.isEmpty() || tshark.isEmpty())
        QSKIP("capinfos and tshark are not installed");
    const QList<QByteArray> frames = sampleFrames();
    const QString path = m_dir.filePath("for-wireshark.pcap");
    QVERIFY(writeCapture(path, frames));

    QProcess info;
    // The options limit the report to the packet count and the encapsulation, the two lines looked
    // for below.
    info.start(capinfos, {"-c", "-E", path});
    QVERIFY(info.waitForFinished(60000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    QCOMPARE(info.exitCode(), 0);
    // The word boundary keeps a count of 12 from matching in 120.
    QVERIFY2(infoText.contains(QRegularExpression("Number of packets:\\s+" + QString::number(frames.size()) + "\\b")),
             qPrintable(infoText));
    QVERIFY2(infoText.contains(QRegularExpression("File encapsulation:\\s+USER 0")), qPrintable(infoText));

    QProcess list;
    // Without name resolution, and one line of output per packet, so the lines can be counted
    // against the frames.
    list.start(tshark, {"-n", "-r", path});
    QVERIFY(list.waitForFinished(60000));
    QCOMPARE(list.exitCode(), 0);
    const QList<QByteArray> lines = list.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), frames.size());

    // Saved again as pcapng, the capture reads the same.
    const QString editcap = QStandardPaths::findExecutable("editcap");
    // editcap is optional: without it the test ends here and passes on the checks made so far.
    if (editcap.isEmpty())
        return;
    const QString pcapng = m_dir.filePath("for-wireshark.pcapng");
    QProcess convert;
    convert.start(editcap, {"-F", "pcapng", path, pcapng});
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    QString problem;
    // The reader is given no hint of the format; pcapng has to be recognised from the file itself.
    const QList<CaptureRecord> records = CaptureReader::readAll(pcapng, &problem);
    QCOMPARE(bytesOf(records), frames);
    QCOMPARE(problem, QString());
    // In pcapng the offset is that of the block around the record. An enhanced packet block begins
    // with its type, 6, which reads 06 00 00 00 on a little-endian machine.
    const QByteArray blocks = readFile(pcapng);
    for (const CaptureRecord &r : records) // each at an enhanced packet block
        QCOMPARE(blocks.mid(r.offset, 4), QByteArray::fromHex("06000000"));
}

void TestCaptureFile::openFileTakesRegularFilesOnly_data()
{
    QTest::addColumn<QString>("kind"); // "device", "fifo", "folder", "file"
    QTest::newRow("/dev/zero") << "device";
    QTest::newRow("a FIFO without a writer") << "fifo";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a capture") << "file";
}

// What reads from the event loop opens regular files only, refusing a FIFO
// without waiting for a writer and a device without reading it.
void TestCaptureFile::openFileTakesRegularFilesOnly()
{
    QFETCH(QString, kind);
    // The row's name is the file name except for the device, which has to be the real one.
    QString path = m_dir.filePath(QTest::currentDataTag());
    if (kind == "device")
        path = "/dev/zero";
    else if (kind == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeCapture(path, sampleFrames()));
    // Nobody writes to the FIFO, so an ordinary open for reading would block and hang the test
    // instead of failing it.
    CaptureReader reader;
    QCOMPARE(reader.openFile(path), kind == "file");
    QCOMPARE(reader.errorString(), kind == "file" ? QString()
                                                  : QString("%1 is not a regular file: captures are replayed from "
                                                            "files, not from devices or pipes").arg(path));
}

// Given a limit, next() stops after skipping that many records, reading on
// at the next call; the records and counts are those of one long read.
void TestCaptureFile::skippingStopsAtTheLimit()
{
    const QByteArray frame = busData(1, 2, 0, 0, QByteArray::fromHex("0B010B00"));
    const QString path = m_dir.filePath("skips.pcap");
    // Ten empty records of 16 bytes each, which are skipped, and then one good frame.
    QVERIFY(writeFile(path, rawHeader(LinkTypeAdapter) + rawRecord(QByteArray()).repeated(10) + rawRecord(frame)));
    CaptureReader reader;
    QVERIFY(reader.openFile(path));
    CaptureRecord record;
    for (int i = 1; i <= 2; ++i) {
        // False has two meanings here: the limit was reached or the capture ended. Reading tells
        // the caller to call again. After the first round the offset is 24 + 4 * 16 = 88, after
        // the second 152.
        QVERIFY(!reader.next(record, 4));
        QCOMPARE(reader.status(), CaptureReader::Status::Reading);
        QCOMPARE(reader.skippedRecords(), qint64(4 * i));
        QCOMPARE(reader.recordsMet(), qint64(4 * i));
        QCOMPARE(reader.offset(), qint64(FileHeaderSize + 4 * i * RecordHeaderSize));
    }
    // Two empty records are left, fewer than the limit of 4, so this call passes them and returns
    // the frame as record 11.
    QVERIFY(reader.next(record, 4));
    QCOMPARE(record.bytes, frame);
    QCOMPARE(record.number, qint64(11));
    QVERIFY(!reader.next(record, 4));
    QCOMPARE(reader.status(), CaptureReader::Status::End);
    // 4 + 4 + 2: the limit divides the work but does not change the total.
    QCOMPARE(reader.skippedRecords(), qint64(10));
}

// Record numbers and counts go on past 2^31 (a capture of zeros holds a
// record in every 16 bytes: 32 GiB make as many).
void TestCaptureFile::countsPast2To31()
{
    const QByteArray frame = busData(1, 2, 0, 0, QByteArray::fromHex("0B010B00"));
    const QString path = m_dir.filePath("many.pcap");
    // Three records are enough, as the counts are moved forward below instead of writing a file of
    // many gigabytes.
    QVERIFY(writeFile(path, rawHeader(LinkTypeAdapter) + rawRecord(QByteArray()) + rawRecord(frame) + rawRecord(frame)));
    CaptureReader reader;
    QVERIFY(reader.open(path));
    // Both counts are set to 2147483647, so the empty record that comes first takes them to 2^31,
    // where an int would overflow. The first good frame is then number 2^31 + 1.
    reader.countAsAfter(INT_MAX, INT_MAX);
    CaptureRecord record;
    QVERIFY(reader.next(record));
    QCOMPARE(record.number, (qint64(1) << 31) + 1);
    QVERIFY(reader.next(record));
    QCOMPARE(record.number, (qint64(1) << 31) + 2);
    QVERIFY(!reader.next(record));
    QCOMPARE(reader.skippedRecords(), qint64(1) << 31);
    // Records delivered are counted apart from those skipped, and that count was not moved.
    QCOMPARE(reader.recordsRead(), qint64(2));
    QCOMPARE(reader.skippedText(), QString("%1: 2147483648 records skipped that are not whole adapter frames "
                                           "(the first is record 1 at byte offset 24)").arg(path));
}

// Creates an application object without a GUI, so the test runs where there is no display.
QTEST_GUILESS_MAIN(TestCaptureFile)
#include "tst_capturefile.moc"
