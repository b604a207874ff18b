// The MDB export for Wireshark (LINKTYPE_MDB, 300): every record read back
// through libpcap and checked against what the simulated bus sent, by the
// core, by tallyvue-decode --export-mdb and by File -> Export MDB for
// Wireshark in the window.
#include "base/apppaths.h"
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "mdb/mdbexport.h"
#include "session/decodesession.h"
#include "sim/mdbmessages.h"
#include "sim/simmodes.h"
#include "support/decodetool.h"
#include "support/hardlink.h"
#include "support/testwindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace AdapterFrame;

namespace {

// One record the export should hold. compareRecords matches these with the records read back,
// position by position, so the order of the list counts as much as its contents.
struct Expected
{
    // Taken from DecodeTool::timeOf with the frame's index in the whole capture, not its index
    // among the MDB messages.
    qint64 timeUs;
    QByteArray record; // pseudo-header and message bytes
};

// What each MDB message of the frames is, as the simulated bus knows it:
// its sender from the frame's direction (the monitor does not look at it),
// and the peripheral that answers from the last command the controller sent
// (mode bit on its first byte).
QList<Expected> expectedRecords(const QList<QByteArray> &frames)
{
    QList<Expected> out;
    // Kept from frame to frame: an answer carries the address of the last command before it, and
    // 00 as long as no command has been seen.
    quint8 address = 0x00;
    for (int i = 0; i < frames.size(); ++i) {
        const QByteArray &f = frames[i];
        // Frames of other types, of another bus mode or without bus bytes give no record. The
        // index still moves on past them, so later records keep the time of their own frame.
        if (quint8(f[4]) != TypeBusData || f[ModeOffset] != 0 || payload(f).isEmpty())
            continue;
        // The payload alternates data bytes and mode bytes. Here it is split into two lists, so
        // modes[0] belongs to data[0].
        const QByteArray data = MdbSim::dataBytes(payload(f));
        const QByteArray modes = MdbSim::modeBytes(payload(f));
        QByteArray header;
        // Only a message that starts with the mode bit changes the address. The controller's ACK
        // has it clear, so it leaves the address alone. The mask drops the command's low three
        // bits: 33 gives 30, and 62 gives 60.
        if (f[DirectionOffset] == 0) {
            if (modes[0] == 1)
                address = quint8(data[0]) & 0xF8;
            // A controller record has no address byte: the message bytes follow FF directly.
            header = QByteArray::fromHex("00FF");
        } else {
            // An answer has its peripheral's address as third byte, ahead of the message. An ACK
            // from the changer thus becomes 00 FE 08 00.
            header = QByteArray::fromHex("00FE") + char(address);
        }
        out << Expected{DecodeTool::timeOf(i), header + data};
    }
    return out;
}

// Passes the MDB link type to the reader in place of that of an adapter capture. What goes wrong
// is told through problem, which callers compare with an empty string after the read.
QList<CaptureRecord> readExport(const QString &path, QString *problem)
{
    return CaptureReader::readAll(path, problem, CaptureFile::LinkTypeMdb);
}

// Two whole cycles of the machine with the box's other frames between them,
// and traffic of another bus that has no place in the export.
QList<QByteArray> boxFrames()
{
    // The capture opens with two frames that are not bus data, so the first MDB message is not at
    // index 0 and a time taken from the wrong index would show.
    QList<QByteArray> frames{build(TypeVersion, QByteArray("\x09SIM_1.0.0", 10)), build(0x04)};
    const QList<QByteArray> mdb = SimModes::cycleFrames(DecodeSession::ModeMdb, 2);
    for (int i = 0; i < mdb.size(); ++i) {
        frames << mdb[i];
        // A heartbeat goes in after the 50th MDB frame, the 100th and so on, which moves the later
        // ones along in the capture.
        if (i % 50 == 49)
            frames << build(0x04);
    }
    frames << build(TypeNone) << SimModes::cycleFrames(DecodeSession::ModeIss, 1);
    return frames;
}

// Builds a bus frame from hex bytes and one mode digit for each: "0B0B" with "10" is 0B with the
// mode bit set, then 0B with it clear. The direction is given apart, so a row can make it
// contradict the mode bits.
QByteArray mdbFrame(quint8 direction, const char *dataHex, const char *modes)
{
    const QByteArray data = QByteArray::fromHex(dataHex);
    QByteArray modeBytes;
    // Turns the digits into the byte values 0 and 1, since the characters '0' and '1' are 30 and
    // 31 in hex.
    for (const char *m = modes; *m; ++m)
        modeBytes.append(char(*m - '0'));
    return busData(1, 2, direction, 0, MdbSim::message(direction, data, modeBytes, 0).payload);
}

// Compares record by record, naming the first that differs.
void compareRecords(const QList<CaptureRecord> &got, const QList<Expected> &expected)
{
    // Must come first, because the loop indexes both lists with the same i. A failed check returns
    // from this helper only, so the calling test runs on but is still marked as failed.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        const QByteArray &bytes = got[i].bytes;
        // Three bytes is the shortest record: version 0, the event, and one message byte of the
        // controller. An answer has at least four, with its address.
        QVERIFY2(bytes.size() >= 3 && bytes[0] == 0, qPrintable(QString("record %1").arg(i + 1)));
        // Compared as spaced hex text, so that a failure prints readable bytes.
        QCOMPARE(bytes.toHex(' '), expected[i].record.toHex(' '));
        QCOMPARE(got[i].timeUs, expected[i].timeUs);
    }
}

// Looks the action up by its object name. The result is null if no action has that name, which
// windowExportsTheCaptureChosen checks before the other window tests rely on it.
QAction *exportAction(TestWindow &w)
{
    return w->findChild<QAction *>("actionExportMdb");
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the ending _data. Each
// test works in a temporary folder of its own, so none depends on files another has left.
class TestMdbExport : public QObject
{
    Q_OBJECT
private slots:
    void wholeCyclesRecordByRecord();
    void messageEdges_data();
    void messageEdges();
    void toolExport();
    void toolExportProblems_data();
    void toolExportProblems();
    void windowExportsTheCaptureChosen();
    void windowExportFailureIsShown();
    void windowExportWithoutMdbMessages_data();
    void windowExportWithoutMdbMessages();
};

// Pseudo-header (version, event, address), direction and bytes of every
// message, and time stamps from the capture.
void TestMdbExport::wholeCyclesRecordByRecord()
{
    QTemporaryDir dir;
    const QList<QByteArray> frames = boxFrames();
    const QString capture = dir.filePath("capture.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, frames));
    const QString out = dir.filePath("mdb.pcap");
    const MdbExport::Result result = MdbExport::exportCaptures({capture}, out);
    // The three kinds of trouble are joined into one string, so a single comparison covers them
    // and a failure prints the text of whichever came up.
    QCOMPARE(result.writeError + result.refused.join("") + result.incomplete.join(""), QString());

    // Opened by hand first, as readExport gives back the records but not the link type in the
    // file's header.
    CaptureReader reader(CaptureFile::LinkTypeMdb);
    QVERIFY(reader.open(out));
    QCOMPARE(reader.fileLinkType(), 300);
    reader.close();
    QString problem;
    const QList<CaptureRecord> records = readExport(out, &problem);
    QCOMPARE(problem, QString());
    const QList<Expected> expected = expectedRecords(frames);
    QCOMPARE(result.messages, qint64(expected.size()));
    compareRecords(records, expected);

    // Both directions, every peripheral of the machine, and no bus reset.
    QSet<quint8> events;
    // Only answers are looked at here. In a controller record the third byte is already message
    // data and would be taken for an address.
    QSet<quint8> addresses;
    for (const CaptureRecord &r : records) {
        events << quint8(r.bytes[1]);
        if (quint8(r.bytes[1]) == MdbExport::ToController)
            addresses << quint8(r.bytes[2]);
    }
    // Comparing whole sets fails on an extra event as well as on a missing one.
    QCOMPARE(events, QSet<quint8>({0xFF, 0xFE}));
    QCOMPARE(addresses, QSet<quint8>({0x08, 0x30, 0x10, 0x60}));
}

void TestMdbExport::messageEdges_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QStringList>("records");
    // The changer's POLL: the command byte 0B with its mode bit set, then its checksum, which for
    // a single byte is the same value.
    const QByteArray poll = mdbFrame(0, "0B0B", "10");
    QTest::newRow("answer before any command: address 00")
        << QList<QByteArray>{mdbFrame(1, "00", "1")} << QStringList{"00 fe 00 00"};
    // 42 belongs to no device of the machine, but the address is still cut from it: 42 & F8 is 40.
    QTest::newRow("unknown command: its answer goes to its address")
        << QList<QByteArray>{mdbFrame(0, "4242", "10"), mdbFrame(1, "0101", "01")}
        << QStringList{"00 ff 42 42", "00 fe 40 01 01"};
    // The last frame is the controller's ACK. It is a lone 00 like the reader's answer before it,
    // but its mode bit is clear, so it goes out as FF without an address.
    QTest::newRow("second cashless reader")
        << QList<QByteArray>{mdbFrame(0, "6262", "10"), mdbFrame(1, "00", "1"), mdbFrame(0, "00", "0")}
        << QStringList{"00 ff 62 62", "00 fe 60 00", "00 ff 00"};
    // With the mode bit set, 33 alone sets the address to 30 although no checksum byte follows.
    QTest::newRow("a lone command byte is a command")
        << QList<QByteArray>{mdbFrame(0, "33", "1"), mdbFrame(1, "0909", "01")}
        << QStringList{"00 ff 33", "00 fe 30 09 09"};
    // The mode bits decide, as in the monitor: the direction byte does not.
    QTest::newRow("mode bits over the direction byte")
        << QList<QByteArray>{mdbFrame(1, "0B0B", "10"), mdbFrame(0, "00", "1")}
        << QStringList{"00 ff 0b 0b", "00 fe 08 00"};
    // None of the three frames after the POLL has a mode bit set, so each counts as sent by the
    // controller, whatever its bytes are.
    QTest::newRow("controller's acknowledgements and unknown data")
        << QList<QByteArray>{poll, mdbFrame(0, "AA", "0"), mdbFrame(0, "FF", "0"), mdbFrame(0, "0000", "00")}
        << QStringList{"00 ff 0b 0b", "00 ff aa", "00 ff ff", "00 ff 00 00"};
    // The payload is 0B, mode 01, then 0B with nothing after it. The unpaired byte still belongs
    // to the message and must reach the record.
    QTest::newRow("odd payload: the last byte without its mode bit")
        << QList<QByteArray>{busData(1, 2, 0, 0, QByteArray::fromHex("0B010B"))} << QStringList{"00 ff 0b 0b"};
    // Each frame is left out for a reason of its own: an empty payload, bus mode 3 instead of 0,
    // and two frame types that carry no bus data. The export is then a readable file without
    // records.
    QTest::newRow("no bus bytes, other buses, other frame types: none")
        << QList<QByteArray>{busData(1, 2, 0, 0, QByteArray()), busData(1, 2, 0, 3, QByteArray::fromHex("0B01")),
                             build(0x04), build(TypeVersion, QByteArray("\x01X", 2))}
        << QStringList{};
}

void TestMdbExport::messageEdges()
{
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QStringList, records);
    QTemporaryDir dir;
    const QString out = dir.filePath("mdb.pcap");
    // The exporter is driven frame by frame, without a capture file or the tool, so a failing row
    // points at the conversion itself.
    MdbExport exporter;
    QVERIFY(exporter.open(out));
    for (int i = 0; i < frames.size(); ++i)
        exporter.frame(frames[i], DecodeTool::timeOf(i));
    // The file is read back only after close has reported success.
    QVERIFY(exporter.close());
    QString problem;
    QStringList got;
    for (const CaptureRecord &r : readExport(out, &problem))
        got << QString::fromLatin1(r.bytes.toHex(' '));
    QCOMPARE(problem, QString());
    QCOMPARE(got, records);
}

void TestMdbExport::toolExport()
{
    QTemporaryDir dir;
    const QList<QByteArray> frames = boxFrames();
    const QString capture = dir.filePath("capture.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, frames));
    const QString out = dir.filePath("mdb.pcap");
    const DecodeTool::Run run = DecodeTool::run({"--export-mdb", out, capture});
    QVERIFY(run.finished);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    const QList<Expected> expected = expectedRecords(frames);
    // The count and path go to standard output while standard error stays empty, so a script can
    // tell the result from a problem.
    QCOMPARE(run.out, QString("%1 MDB messages written to %2\n").arg(expected.size()).arg(out).toUtf8());
    QString problem;
    compareRecords(readExport(out, &problem), expected);
    QCOMPARE(problem, QString());
}

void TestMdbExport::toolExportProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // %1 the capture, %2 the export
    QTest::addColumn<int>("records");     // in the export; -1: no export file
    // The exit codes in these rows: 3 when the capture cannot be opened, 4 when the export would
    // hit a capture, 1 when the capture is damaged, 2 for a wrong command line and 0 for success.
    QTest::newRow("missing capture") << "missing" << 3 << "cannot open %1: No such file or directory" << -1;
    QTest::newRow("export onto the capture") << "same" << 4 << "%2 is one of the captures to export" << -1;
    QTest::newRow("export onto a hard link of the capture")
        << "hard link" << 4 << "%2 is one of the captures to export: the same file as %1" << -1;
    QTest::newRow("export onto a symbolic link to the capture")
        << "symbolic link" << 4 << "%2 is one of the captures to export: the same file as %1" << -1;
    QTest::newRow("standard input read from the export")
        << "stdin is the export" << 4 << "%2 is one of the captures to export: standard input reads it" << -1;
    QTest::newRow("standard input read from another file") << "stdin" << 0 << QString() << 3;
    // Record 3 is the last of the three frames the test writes. With its tail gone, the two before
    // it still reach the export, yet the exit code is not 0.
    QTest::newRow("cut short") << "cut" << 1
                               << "%1: stopped at record 3 (byte offset 98): the record is cut short" << 2;
    QTest::newRow("no capture") << "none" << 2 << "--export-mdb needs a capture to export" << -1;
    QTest::newRow("decoding options") << "options" << 2
                                      << "--export-mdb writes every MDB message; it takes no --format, --stats" << -1;
}

// A damaged capture is exported up to the damage; nothing is made when no
// capture can be read, and a capture is never overwritten, under whatever
// name it is given: files are told apart by device and inode.
void TestMdbExport::toolExportProblems()
{
    QFETCH(QString, problem);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, records);
    QTemporaryDir dir;
    // Not const, because some cases below point capture and out elsewhere. Both also fill %1 and
    // %2 of the message, so they have to follow the arguments.
    QString capture = dir.filePath("capture.pcap");
    const QList<QByteArray> frames{mdbFrame(0, "0B0B", "10"), mdbFrame(1, "00", "1"), mdbFrame(0, "0808", "10")};
    QVERIFY(DecodeTool::writeCapture(capture, frames));
    const QByteArray before = DecodeTool::readFile(capture);
    QString out = dir.filePath("mdb.pcap");
    // The cases below change these by position: index 1 is the export and the last one is the
    // capture.
    QStringList arguments{"--export-mdb", out, capture};
    QString input; // the file standard input reads
    if (problem == "missing") {
        arguments.last() = capture = dir.filePath("nothing.pcap");
    } else if (problem == "same") {
        arguments[1] = out = capture;
    } else if (problem == "hard link") {
        // The export's path differs from the capture's here, so comparing the names would not find
        // that they are one file.
        QVERIFY(makeHardLink(capture, out));
    } else if (problem == "symbolic link") {
        QVERIFY(QFile::link(capture, out));
    } else if (problem == "stdin is the export") {
        // The command line names the capture only as the export. That it is also the input shows
        // only in what standard input is connected to.
        arguments = QStringList{"--export-mdb", capture, "-"};
        out = capture;
        input = capture;
    } else if (problem == "stdin") {
        // The old export holds one record and the capture three, so finding three proves that it
        // was replaced and not added to.
        QVERIFY(DecodeTool::writeCapture(out, {mdbFrame(0, "0808", "10")})); // emptied by the export
        arguments.last() = "-";
        input = capture;
    } else if (problem == "cut") {
        QFile file(capture);
        // Five bytes less damages only the last record, and the ones before it stay whole.
        QVERIFY(file.resize(file.size() - 5));
    } else if (problem == "none") {
        arguments.removeLast();
    } else {
        arguments << "--format" << "html" << "--stats";
    }
    const DecodeTool::Run run = DecodeTool::run(arguments, QByteArray(), input);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err,
             message.isEmpty() ? QString() : "tallyvue-decode: " + message.replace("%1", capture).replace("%2", out) + "\n");
    // In these cases out is the capture itself or a link to it, so the file exists either way and
    // only its contents can show that it was left alone.
    if (exitCode == 4) {
        QCOMPARE(DecodeTool::readFile(capture), before);
    } else if (records < 0) {
        QVERIFY(!QFileInfo::exists(out));
    } else {
        QString readProblem;
        QCOMPARE(readExport(out, &readProblem).size(), records);
        QCOMPARE(readProblem, QString());
    }
}

// The dialog offers the newest capture of the folder and an export beside
// it; the export runs beside the window and tells its result.
void TestMdbExport::windowExportsTheCaptureChosen()
{
    TestWindow w;
    QVERIFY(QDir().mkpath(AppPaths::captureDir()));
    const QString older = QDir(AppPaths::captureDir()).filePath("Capture_20250101_090000.pcap");
    const QString newest = QDir(AppPaths::captureDir()).filePath("Capture_20250101_100000.pcap");
    const QList<QByteArray> frames = boxFrames();
    // A single message, where the newest capture has two cycles of them: exporting the wrong file
    // would show in the count.
    QVERIFY(DecodeTool::writeCapture(older, {mdbFrame(0, "0B0B", "10")}));
    QFile olderFile(older);
    // setFileTime works only on an open file. Setting the time back a minute keeps the order clear
    // even if both captures are written within the same tick of the file system's clock.
    QVERIFY(olderFile.open(QIODevice::ReadWrite));
    QVERIFY(olderFile.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    olderFile.close();
    QVERIFY(DecodeTool::writeCapture(newest, frames));

    QString offered;
    // Stands in for the open dialog: it notes the path the window proposes and accepts it, as a
    // user pressing Open would.
    w.window->seams.getOpenFileName = [&](QWidget *, const QString &, const QString &path, const QString &) {
        offered = path;
        return path;
    };
    QString suggested;
    const QString out = w.dir.filePath("for-wireshark.pcap");
    // Notes the suggestion but answers with another path, so the test also shows that the export
    // goes where the user chose.
    w.window->seams.getSaveFileName = [&](QWidget *, const QString &, const QString &path, const QString &,
                                          QString *) {
        suggested = path;
        return out;
    };
    QAction *action = exportAction(w);
    QVERIFY(action);
    QVERIFY(w->barMenu(MainWindow::BarMenu::File)->actions().contains(action));
    // Both dialogs are answered before trigger returns, so their paths can be compared at once.
    // The result comes later, hence the QTRY_COMPARE, which keeps the event loop running until the
    // status text fits or time runs out.
    action->trigger();
    QCOMPARE(offered, newest);
    QCOMPARE(suggested, QDir(AppPaths::captureDir()).filePath("Capture_20250101_100000_MDB.pcap"));
    const QList<Expected> expected = expectedRecords(frames);
    QTRY_COMPARE(w->statusBar()->currentMessage(),
                 QString("Exported %1 MDB messages of Capture_20250101_100000.pcap to %2").arg(expected.size()).arg(out));
    // The action has to be usable again after the export, and no message box may have come up on
    // success.
    QVERIFY(action->isEnabled());
    QCOMPARE(w.messages, QStringList());
    QString problem;
    compareRecords(readExport(out, &problem), expected);
    QCOMPARE(problem, QString());
}

void TestMdbExport::windowExportFailureIsShown()
{
    TestWindow w;
    const QString capture = w.dir.filePath("capture.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, {mdbFrame(0, "0B0B", "10")}));
    // The folder does not exist, so creating the export fails although the capture itself can be
    // read.
    const QString out = w.dir.filePath("no/such/folder/mdb.pcap");
    w.window->seams.getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return capture;
    };
    w.window->seams.getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &, QString *) {
        return out;
    };
    exportAction(w)->trigger();
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("MDB export of capture.pcap failed"));
    // An entry of messages is the box's title, a bar and its text. Comparing the whole list also
    // shows that the failure was told once.
    QCOMPARE(w.messages, QStringList({"Export MDB for Wireshark|cannot create " + out + ": No such file or directory"}));
    QVERIFY(exportAction(w)->isEnabled());
}

void TestMdbExport::windowExportWithoutMdbMessages_data()
{
    // Null and empty differ here: only a null array means that no file is put there before the
    // export.
    QTest::addColumn<QByteArray>("there"); // the export's file before; null: none
    QTest::newRow("no file there") << QByteArray();
    QTest::newRow("a file there is left as it was") << QByteArray("an older export");
}

// A capture of heartbeats, another bus and an MDB frame without bus bytes:
// the window warns that there is nothing to export and writes no file.
void TestMdbExport::windowExportWithoutMdbMessages()
{
    QFETCH(QByteArray, there);
    TestWindow w;
    const QString capture = w.dir.filePath("capture.pcap");
    QList<QByteArray> frames{build(0x04), busData(1, 2, 0, 0, QByteArray())};
    frames << SimModes::cycleFrames(DecodeSession::ModeIss, 1);
    QVERIFY(DecodeTool::writeCapture(capture, frames));
    const QString out = w.dir.filePath("mdb.pcap");
    if (!there.isNull()) {
        QFile file(out);
        // The write stands after the open in one condition, so it is tried only on an open file.
        // Leaving the block closes the file before the export starts.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(there) == there.size());
    }
    w.window->seams.getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
        return capture;
    };
    w.window->seams.getSaveFileName = [&](QWidget *, const QString &, const QString &, const QString &, QString *) {
        return out;
    };
    exportAction(w)->trigger();
    QTRY_COMPARE(w->statusBar()->currentMessage(), QString("Nothing exported: capture.pcap holds no MDB message"));
    QCOMPARE(w.messages, QStringList({"Export MDB for Wireshark|capture.pcap holds no MDB message, so nothing was "
                                      "exported and mdb.pcap was not written."}));
    // The file must exist afterwards exactly if it did before, and the next check shows that its
    // bytes are the same.
    QCOMPARE(QFileInfo::exists(out), !there.isNull());
    if (!there.isNull())
        QCOMPARE(DecodeTool::readFile(out), there);
    QVERIFY(exportAction(w)->isEnabled());
}

// The window tests need a full application with widgets, which this macro sets up.
QTEST_MAIN(TestMdbExport)
#include "tst_mdbexport.moc"
