// tallyvue-decode as a user runs it: the lines of a capture the real window
// recorded from the simulated box equal the window's own, the formats and
// options, the exit statuses and messages, and a live port on a pty.
#include "app/simulatedbox.h"
#include "link/adapterframe.h"
#include "link/capturerecorder.h"
#include "link/capturewriter.h"
#include "mdb/vendlog.h"
#include "session/capturereplay.h"
#include "session/decodesession.h"
#include "session/events.h"
#include "session/tableprinter.h"
#include "link/linksession.h"
#include "settings/settings.h"
#include "sim/mdbmessages.h"
#include "sim/simbox.h"
#include "sim/simmodes.h"
#include "support/captureread.h"
#include "support/decodetool.h"
#include "support/fakehost.h"
#include "support/mdbfaults.h"
#include "support/livetool.h"
#include "support/testwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest>

using namespace AdapterFrame;

namespace {

// Builds one MDB bus-data frame. The ticks and the direction go into the frame as given;
// MdbSim::message turns the data and its mode digits into the payload, and only that payload is
// taken from its result.
QByteArray mdb(quint32 start, quint32 end, quint8 direction, const char *dataHex, const char *modes)
{
    const QByteArray data = QByteArray::fromHex(dataHex);
    QByteArray modeBytes;
    // Each character is stored as its distance from '0', so "10" becomes the bytes 01 00 and not
    // the character codes 31 30.
    for (const char *m = modes; *m; ++m)
        modeBytes.append(char(*m - '0'));
    // The 0 after the direction is the bus mode MDB, the byte by which the decoder picks its
    // monitor.
    return busData(start, end, direction, 0, MdbSim::message(direction, data, modeBytes, 0).payload);
}

// A coin changer's POLL and RESET, each answered with the changer's ACK.
QList<QByteArray> pollAndReset()
{
    // The ticks set the gaps that the tests expect at the head of each line: the first start 100
    // gives 0100, then 104 - 102 = 2, 110 - 104 = 6 and 114 - 112 = 2. Changing a tick here
    // changes the expected texts in several tests.
    return {mdb(100, 102, 0, "0B0B", "10"), mdb(104, 104, 1, "00", "1"), mdb(110, 112, 0, "0808", "10"),
            mdb(114, 114, 1, "00", "1")};
}

QString logText(TestWindow &w)
{
    // Plain text holds a line break between paragraphs and for each <br>, but none after the last
    // one. Whoever compares it with the tool's output has to add the final break.
    return w->logView()->toPlainText();
}

// The document's paragraphs, without the head and the body's font.
QString documentBody(const QString &html)
{
    // The search for '>' starts at the tag, so the attributes of <body>, which carry the font, are
    // dropped with it. Text without a body tag is returned whole.
    const qsizetype body = html.indexOf("<body");
    return body < 0 ? html : html.mid(html.indexOf('>', body) + 1);
}

QStringList lines(const QByteArray &out)
{
    // Splitting "a\n" gives "a" and an empty item, which is the end of the last line and not a
    // line. Just that one is removed: empty output gives an empty list, while a blank line inside
    // the output still counts.
    QStringList list = QString::fromUtf8(out).split('\n');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// True when every frame is one of sent, in the order sent.
bool inOrderOf(const QList<QByteArray> &frames, const QList<QByteArray> &sent)
{
    // Walks both lists once. Frames in sent that are missing from frames are skipped, so gaps are
    // allowed but a changed order is not. An empty list of frames passes.
    int next = 0;
    for (const QByteArray &frame : frames) {
        while (next < sent.size() && sent[next] != frame)
            ++next;
        // The increment steps past the match, so one sent frame cannot stand for two received
        // ones: A, A passes against A, B, A but fails against A, B. If the search ran to the end,
        // nothing matched and the answer is false.
        if (next++ == sent.size())
            return false;
    }
    return true;
}

} // namespace

// Most tests write a capture into a temporary folder, run the tool as a process of its own and
// compare its output, its messages and its exit status. Qt Test calls initTestCase first and then
// the slots in their order here; a slot ending in _data fills the rows for the test it is named
// after, which then runs once per row.
class TestDecodeTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowLinesEqualToolLines_data();
    void windowLinesEqualToolLines();
    void filtersAndInterpretation_data();
    void filtersAndInterpretation();
    void jsonlFields();
    void readingAsDataAndOnOneLine();
    void timePrefix_data();
    void timePrefix();
    void eventsAndVendsLiveReplayTool();
    void eventsAndVendsText();
    void modeOfTheFrames();
    void stats();
    void badInput_data();
    void badInput();
    void wrongCommandLine_data();
    void wrongCommandLine();
    void outputThatCannotBeWritten();
    void livePortRecorded();
    void livePortProblems_data();
    void livePortProblems();
};

void TestDecodeTool::initTestCase()
{
    // A skip in initTestCase skips every test of the class, so a build without the tool reports a
    // skip instead of a row of failures.
    if (!QFileInfo(DecodeTool::path()).isExecutable())
        QSKIP("tallyvue-decode is not built");
}

void TestDecodeTool::windowLinesEqualToolLines_data()
{
    // The number serves as the index in the window's mode box, so that box must list the modes in
    // the order of their numbers. The names to hide are written as the tool's --hide takes them.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<bool>("interpret");
    QTest::newRow("MDB, polls and coin resets hidden") << 0 << QStringList{"poll", "coin"} << true;
    QTest::newRow("MDB without interpretation") << 0 << QStringList{} << false;
    QTest::newRow("ISS, remote and buttons hidden") << 4 << QStringList{"remote", "button"} << true;
    QTest::newRow("VTS") << 2 << QStringList{} << true;
}

// The window records what it shows; the tool, given the same filters, prints
// the same text (text) and the same lines (html) from the capture.
void TestDecodeTool::windowLinesEqualToolLines()
{
    QFETCH(int, mode);
    QFETCH(QStringList, hide);
    QFETCH(bool, interpret);
    SimBoxConfig config;
    config.speed = 0; // as fast as the link carries
    // Heartbeats arrive among the bus data, so the capture also holds frames that have no line in
    // the log.
    config.heartbeatMs = 100;
    SimBox box(config);
    QVERIFY(box.open());
    TestWindow w;
    // Mode, filters and interpretation are all set before the window connects. A line decoded
    // under earlier settings would stay in the log and could not be matched by one run of the
    // tool.
    w->settings->comboBoxMode->setCurrentIndex(mode);
    // The name is a copy because its first letter is changed: "poll" becomes "Poll" and finds
    // checkBoxPoll. Inside the loop, box is the check box and not the simulated box.
    for (QString name : hide) {
        name[0] = name[0].toUpper();
        QCheckBox *box = w->settings->findChild<QCheckBox *>("checkBox" + name);
        // findChild gives null for an unknown name, so a renamed check box fails here instead of
        // crashing on the next line.
        QVERIFY(box);
        box->setChecked(false);
    }
    // The action is triggered just for rows without interpretation, which relies on the window
    // starting with interpretation on.
    if (!interpret)
        w->findChild<QAction *>("actionTranslate")->trigger();
    SimulatedBoxPort::attach(*w.window, box.portName());
    w->findChild<QAction *>("actionConnect")->trigger();
    // Connecting has started the recording without a further step. The path is taken while the
    // recorder is still at work, for use after the connection is closed.
    const QString capture = w->connection->link()->recorder()->currentFile();
    QVERIFY(!capture.isEmpty());
    // 300 line breaks give both sides enough traffic to compare. The box runs at full speed, so
    // the 20 seconds are a limit for slow machines and not the expected time.
    QTRY_VERIFY_WITH_TIMEOUT(logText(w).count('\n') >= 300, 20000);
    w->findChild<QAction *>("actionConnect")->trigger(); // close: the capture holds every frame the window decoded
    // The tool must not read the capture before the recorder has finished with it, or it could
    // miss the last frames that the window shows.
    QTRY_VERIFY(!w->connection->link()->recorder()->isRecording());

    // The options repeat the settings made in the window. Nothing is passed for the mode, as the
    // tool takes it from the frames.
    QStringList options;
    if (!hide.isEmpty())
        options << "--hide" << hide.join(',');
    if (!interpret)
        options << "--no-interpret";
    const DecodeTool::Run text = DecodeTool::run(options + QStringList{capture});
    // Checked first, because the exit code and the output mean nothing for a process that did not
    // come to its end.
    QVERIFY(text.finished);
    QCOMPARE(text.err, QString());
    QCOMPARE(text.exitCode, 0);
    const QString shown = logText(w);
    // The tool ends its last line with a break, which the plain text of the log lacks.
    QCOMPARE(QString::fromUtf8(text.out), shown + "\n");

    const DecodeTool::Run html = DecodeTool::run(options + QStringList{"--format", "html", capture});
    QCOMPARE(html.exitCode, 0);
    // The fragments are appended one by one to an empty browser, which works because a fragment
    // breaks its lines with <br> and so takes one line of output. The plain text is compared first
    // for a readable failure, then the HTML, which also covers the colours.
    QTextBrowser fresh;
    for (const QString &fragment : lines(html.out))
        fresh.append(fragment);
    QCOMPARE(fresh.toPlainText(), shown);
    QCOMPARE(documentBody(fresh.toHtml()), documentBody(w->logView()->toHtml()));
}

void TestDecodeTool::filtersAndInterpretation_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");
    // Each message is its line with gap, direction and bytes, followed by its reading indented by
    // four spaces. The rows put their expected output together from these three pieces.
    const QString poll = "0100 : M-> 0B 0B\n    POLL\n";
    const QString ack = "0002 : S-> 00\n    Peripheral ACK\n";
    const QString reset = "0006 : M-> 08 08\n    RESET\n";
    QTest::newRow("all shown") << QStringList{} << poll + ack + reset + ack;
    // A hidden message still counts for the gap and for the poll's ACK.
    QTest::newRow("--hide poll") << QStringList{"--hide", "poll"} << reset + ack;
    // The coin filter takes away the RESET but not the ACK that answers it, so two ACKs follow the
    // POLL. Hiding polls differs: there the ACK goes with its POLL.
    QTest::newRow("--hide coin") << QStringList{"--hide", "coin"} << poll + ack + ack;
    // Names are taken in either case, and several --hide options add up. What is left is the ACK
    // of the RESET, still with its gap of 2 to the hidden message.
    QTest::newRow("--hide poll,coin, twice") << QStringList{"--hide", "POLL", "--hide", "coin,poll"} << ack;
    QTest::newRow("--hide card, bill: none of these") << QStringList{"--hide", "card,bill"} << poll + ack + reset + ack;
    // Without interpretation the second line of each message goes, while the gap, the direction
    // mark and the bytes stay.
    QTest::newRow("--no-interpret") << QStringList{"--no-interpret"}
                                    << "0100 : M-> 0B 0B\n0002 : S-> 00\n0006 : M-> 08 08\n0002 : S-> 00\n";
}

void TestDecodeTool::filtersAndInterpretation()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, pollAndReset()));
    const DecodeTool::Run run = DecodeTool::run(options + QStringList{capture});
    // Standard error is compared before the status and the output, so that a failure shows the
    // tool's own message.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), expected);
}

// One object per line: its record, arrival time, gap, direction, bytes, text and colour.
void TestDecodeTool::jsonlFields()
{
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    // Two MDB messages become records 1 and 2.
    QList<QByteArray> frames = pollAndReset().mid(0, 2);
    // Record 3 is a heartbeat, record 4 a frame of mode 232 and record 5 an MDB frame again. The
    // quote and the backslash in record 4 are characters that JSON would have to escape in plain
    // text; as bytes they come out as 41225c.
    frames << build(0x04) << busData(300, 301, 1, 3, QByteArray("A\"\\")) << mdb(200, 201, 1, "1234", "01");
    QVERIFY(DecodeTool::writeCapture(capture, frames));
    const DecodeTool::Run run = DecodeTool::run({"--format", "jsonl", capture});
    QCOMPARE(run.exitCode, 0);
    const DecodeTool::Run text = DecodeTool::run({"--format", "text", capture});
    const QStringList objects = lines(run.out);
    QCOMPARE(objects.size(), 4); // the heartbeat has no line
    // What one object must hold. A null in modes means that the key must be missing, as for a
    // frame that is not MDB.
    struct Row
    {
        int record;
        const char *time;
        qint64 gap;
        const char *direction;
        const char *bytes;
        const char *modes;
        const char *colour;
    };
    // Each gap is measured within its own mode: record 4 is the first 232 frame and counts from 0,
    // giving 300, while record 5 counts from the last MDB end, 200 - 104 = 96. Records are
    // 1.000123 s apart, so record 4 arrives at 3 * 1.000123 = 3.000369 s.
    const Row rows[] = {
        {1, "2025-01-01T00:00:00.000000Z", 100, "master", "0b0b", "10", "green"},
        {2, "2025-01-01T00:00:01.000123Z", 2, "slave", "00", "1", "green"},
        {4, "2025-01-01T00:00:03.000369Z", 300, "slave", "41225c", nullptr, "green"},
        {5, "2025-01-01T00:00:04.000492Z", 96, "slave", "1234", "01", "red"}, // late, and its checksum fails
    };
    // The text of each object, in order, is what --format text prints.
    QString joined;
    // The check of the size above also keeps rows[i] within its four entries.
    for (int i = 0; i < objects.size(); ++i) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(objects[i].toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const Row &row = rows[i];
        QCOMPARE(o["record"].toInt(), row.record);
        QCOMPARE(o["time"].toString(), QString(row.time));
        // JSON numbers are read as doubles. Microseconds since 1970 are about 1.7e15 here, below
        // 2^53, so the conversion loses nothing. Records count from 1 and timeOf from 0.
        QCOMPARE(qint64(o["timeUs"].toDouble()), DecodeTool::timeOf(row.record - 1));
        QCOMPARE(qint64(o["gap"].toDouble()), row.gap);
        QCOMPARE(o["direction"].toString(), QString(row.direction));
        QCOMPARE(o["bytes"].toString(), QString(row.bytes));
        QCOMPARE(o["modes"].toString(), QString(row.modes));
        // A missing key and an empty text both read as an empty string, so the comparison above
        // cannot tell them apart; this one can.
        QCOMPARE(o.contains("modes"), row.modes != nullptr);
        QCOMPARE(o["colour"].toString(), QString(row.colour));
        // The text of an object has no break at its end, so one is added as the text format does
        // after each message.
        joined += o["text"].toString() + "\n";
    }
    QVERIFY(run.err.contains("the bus mode is 232 from record 4 on"));
    QCOMPARE(joined.toUtf8(), text.out.left(joined.toUtf8().size()));
}

// The MDB side and the reading as data in jsonl (role, device, flags, title,
// fields with numbers as numbers), and --format line: the text of each
// message with its breaks and indents made " | ".
void TestDecodeTool::readingAsDataAndOnOneLine()
{
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    // The changer's SETUP and its reply; a late reply with a bad checksum.
    QList<QByteArray> frames = {
        mdb(10, 11, 0, "09 09", "1 0"),
        mdb(12, 13, 1, "03 18 40 05 02 00 3F 01 02 04 0A 14 28 00 00 00 00 00 00 00 00 00 00 EE",
            "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"),
        mdb(200, 201, 1, "1234", "01")};
    QVERIFY(DecodeTool::writeCapture(capture, frames));
    const DecodeTool::Run run = DecodeTool::run({"--format", "jsonl", capture});
    QCOMPARE(run.exitCode, 0);
    const QStringList objects = lines(run.out);
    QCOMPARE(objects.size(), 3);
    const QJsonObject command = QJsonDocument::fromJson(objects[0].toUtf8()).object();
    QCOMPARE(command["role"].toString(), QString("command"));
    QCOMPARE(command["device"].toString(), QString("coin changer"));
    QCOMPARE(command["title"].toString(), QString("SETUP"));
    const QJsonObject reply = QJsonDocument::fromJson(objects[1].toUtf8()).object();
    QCOMPARE(reply["role"].toString(), QString("reply"));
    QCOMPARE(reply["title"].toString(), QString("Changer setup information"));
    // The last byte of the reply, EE, is its checksum: the bytes 03 to 28 before it add up to 238,
    // which is EE. The reply also comes one tick after the command, so it is neither wrong nor
    // late and the key is left out.
    QVERIFY(!reply.contains("flags"));
    // Stays empty if no field has the name, and then the check for a number below fails.
    QJsonObject places;
    for (const QJsonValue &f : reply["fields"].toArray()) {
        if (f["name"].toString() == "Decimal Places")
            places = f.toObject();
    }
    // The value must be a JSON number and not the text "2"; the text as shown to the user stands
    // beside it. The 2 is the fifth byte of the reply.
    QVERIFY(places["value"].isDouble());
    QCOMPARE(places["value"].toInt(), 2);
    QCOMPARE(places["text"].toString(), QString("2"));
    const QJsonObject late = QJsonDocument::fromJson(objects[2].toUtf8()).object();
    // 12 alone does not add up to the checksum 34, and the message starts 187 ticks after the last
    // one ended at 13. The order of the flags is part of the comparison.
    QCOMPARE(late["flags"].toArray(), QJsonArray({"checksum error", "late"}));

    const DecodeTool::Run text = DecodeTool::run({"--format", "text", capture});
    const DecodeTool::Run oneLine = DecodeTool::run({"--format", "line", capture});
    QCOMPARE(oneLine.exitCode, 0);
    QStringList expected;
    for (const QString &o : objects) {
        QString t = QJsonDocument::fromJson(o.toUtf8()).object()["text"].toString();
        // A break and all the spaces after it become one separator, however deep the indent: "0B
        // 0B\n    POLL" turns into "0B 0B | POLL".
        expected << t.replace(QRegularExpression("\n *"), " | ");
    }
    QCOMPARE(lines(oneLine.out), expected);
    // The gap 0001 is the reply's start 12 less the command's end 11.
    QVERIFY(lines(oneLine.out)[1].startsWith("0001 : S-> 03 18 40 05 02 00 3F 01 02 04 0A 14 28 00 00 00 00 00 00 00 00 "
                                              "00 00 EE | Changer setup information | Changer Feature Level [3] | "));
    QVERIFY(text.out.contains("\n    Changer setup information\n"));
}

void TestDecodeTool::timePrefix_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("text") << "text" << "2025-01-01 00:00:00.000000 0100 : M-> 0B 0B"
                          << "2025-01-01 00:00:01.000123 0002 : S-> 00";
    // The time stands before the span, so it does not take on the colour of the message.
    QTest::newRow("html") << "html"
                          << "2025-01-01 00:00:00.000000 <span style='color: green;'>0100 : M-> 0B 0B<br>"
                             "&nbsp;&nbsp;&nbsp;&nbsp;POLL</span>"
                          << "2025-01-01 00:00:01.000123 <span style='color: green;'>0002 : S-> 00<br>"
                             "&nbsp;&nbsp;&nbsp;&nbsp;Peripheral ACK</span>";
}

// Wall-clock arrival times in the local time zone (the test runs the tool in UTC).
void TestDecodeTool::timePrefix()
{
    QFETCH(QString, format);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, pollAndReset().mid(0, 2)));
    const QStringList out = lines(DecodeTool::run({"--time", "--format", format, capture}).out);
    QCOMPARE(out.value(0), first);
    // In text the reading takes a line of its own, so the second message is at index 2; in HTML a
    // message is one line and the second is at index 1. value() gives an empty string for a
    // missing line, which fails the comparison without a crash.
    QCOMPARE(out.value(format == "text" ? 2 : 1), second);
}

// The events and vends of the same frames are the same fed to a session
// directly (as live), replayed from their capture, and from the tool.
void TestDecodeTool::eventsAndVendsLiveReplayTool()
{
    // Two cycles of ordinary MDB traffic are followed by the frames of MdbFaults, so that the
    // tables hold more than normal vends.
    const QList<QByteArray> frames = SimModes::cycleFrames(0, 2) + MdbFaults::fixture();
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, frames));

    FakeHost liveHost;
    DecodeSession live(&liveHost);
    live.setConfig(liveHost.config);
    // timeOf(i) is the arrival time that the capture gives to the same frame. With other times
    // here the time columns of the tables would differ.
    for (int i = 0; i < frames.size(); ++i)
        live.busData(frames[i], DecodeTool::timeOf(i));

    FakeHost replayHost;
    DecodeSession replayed(&replayHost);
    replayed.setConfig(replayHost.config);
    CaptureReplay replay;
    // The spy is made before the replay starts, so that it cannot miss the signal. wait() needs
    // the signal to come from the event loop after start() has returned.
    QSignalSpy finished(&replay, &CaptureReplay::finished);
    QVERIFY(replay.start(capture, &replayed));
    QVERIFY(finished.wait(20000));

    using TablePrinter::Format;
    // The tables are compared as printed JSON, which covers the printed columns in one comparison.
    // The live session gives the reference for both the replay and the tool.
    const QString events = TablePrinter::events(live.events().events(), Format::Jsonl);
    const QString vends = TablePrinter::vends(live.vends(), Format::Jsonl);
    QCOMPARE(lines(events.toUtf8()).size(), int(live.events().size()));
    // These lower limits keep the comparisons from passing on tables that are empty or nearly so.
    QVERIFY(live.events().size() > 40);
    QVERIFY(live.vends().rows().size() > 10);
    QCOMPARE(TablePrinter::events(replayed.events().events(), Format::Jsonl), events);
    QCOMPARE(TablePrinter::vends(replayed.vends(), Format::Jsonl), vends);

    const DecodeTool::Run toolEvents = DecodeTool::run({"--events", "--format", "jsonl", capture});
    QCOMPARE(toolEvents.err, QString());
    QCOMPARE(toolEvents.exitCode, 0);
    QCOMPARE(QString::fromUtf8(toolEvents.out), events);
    const DecodeTool::Run toolVends = DecodeTool::run({"--vends", "--format", "jsonl", capture});
    QCOMPARE(toolVends.exitCode, 0);
    QCOMPARE(QString::fromUtf8(toolVends.out), vends);
    // Hidden messages count all the same.
    const DecodeTool::Run hidden = DecodeTool::run({"--events", "--format", "jsonl", "--mode", "MDB", capture});
    // Naming the mode must give the same table as letting the tool take it from the frames.
    QCOMPARE(QString::fromUtf8(hidden.out), events);

    // CSV: a header and one line per row, CRLF-ended.
    const DecodeTool::Run csv = DecodeTool::run({"--vends", "--format", "csv", capture});
    QCOMPARE(csv.exitCode, 0);
    // One more than the rows, for the header. The count holds as long as no field contains a CRLF
    // itself.
    QCOMPARE(csv.out.count("\r\n"), live.vends().rows().size() + 1);
    QVERIFY(csv.out.startsWith("kind,time,tick,device,session start,funds,item,price,outcome,amount,result,"));
    const DecodeTool::Run eventsCsv = DecodeTool::run({"--events", "--format", "csv", capture});
    QCOMPARE(eventsCsv.out.count("\r\n"), live.events().size() + 1);
}

// The text a technician reads: aligned columns in local time (UTC here), the
// vends' totals after them.
void TestDecodeTool::eventsAndVendsText()
{
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, MdbFaults::fixture()));
    const DecodeTool::Run events = DecodeTool::run({"--events", capture});
    QCOMPARE(events.exitCode, 0);
    const QStringList e = lines(events.out);
    // The header and 30 events.
    QCOMPARE(e.size(), 31);
    QCOMPARE(e[0], QString("time                     tick  severity  device          kind                text"));
    QCOMPARE(e[1], QString("2025-01-01 00:00:01.000  14    note      coin changer    just-reset          "
                           "The coin changer reports JUST RESET"));
    QVERIFY(events.out.contains("warning   cashless 1      vend-denied         "
                                "Cashless 1 denied the vend of item 12 for 1.50\n"));
    const DecodeTool::Run vends = DecodeTool::run({"--vends", capture});
    QCOMPARE(vends.exitCode, 0);
    const QStringList v = lines(vends.out);
    // The header, five rows, one line between and three lines of totals. The totals therefore
    // start at index 7.
    QCOMPARE(v.size(), 1 + 5 + 1 + 3);
    QVERIFY(v[0].startsWith("time                     kind  device          funds  item  price  outcome"));
    QVERIFY2(v[4].contains("vend  cashless 1      5.00   5     0.80   cancelled                   24002"), qPrintable(v[4]));
    QCOMPARE(v[7], QString("cashless 1: 1 sessions, 1 approved (1.00), 1 denied (1.50), 1 cancelled (0.80), "
                           "1 failed after approval (1.00)"));
    QCOMPARE(v[9], QString("cash: 1 coins accepted (0.20), 0 rejected; 1 bills stacked"));
}

// Without --mode each bus-data frame is decoded by its own mode, and a change
// is told; with --mode only that mode is shown, and the rest is counted.
void TestDecodeTool::modeOfTheFrames()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("mdb.pcap");
    const QString second = dir.filePath("raw.pcap");
    // The mode changes once inside each file, from MDB to 232 in the first and back in the second.
    // Between the files it stays 232.
    QVERIFY(DecodeTool::writeCapture(first, pollAndReset().mid(0, 2) << busData(120, 121, 0, 3, "AT")));
    QVERIFY(DecodeTool::writeCapture(second, {busData(130, 131, 1, 3, "OK"), mdb(140, 142, 0, "0B0B", "10")}));

    const DecodeTool::Run all = DecodeTool::run({first, second});
    QCOMPARE(all.exitCode, 0);
    // The state of each mode goes on from one file to the next: OK starts at 130, 9 after AT ended
    // at 121, and the last POLL at 140, 36 after the ACK at 104. AT is the first 232 frame and
    // counts from 0.
    QCOMPARE(QString::fromUtf8(all.out), QString("0100 : M-> 0B 0B\n    POLL\n0002 : S-> 00\n    Peripheral ACK\n"
                                                 "0120 : 41 54\n0009 : 4F 4B\n0036 : M-> 0B 0B\n    POLL\n"));
    // Record numbers start again with each file. The first mode is not announced, nor is the 232
    // at the start of the second file, because it is no change.
    QCOMPARE(all.err, QString("tallyvue-decode: %1: the bus mode is 232 from record 3 on\n"
                              "tallyvue-decode: %2: the bus mode is MDB from record 2 on\n")
                          .arg(first, second));

    // The frames left out are counted over all files: two MDB frames in the first and one in the
    // second make 3. They do not affect the exit status.
    const DecodeTool::Run raw = DecodeTool::run({"--mode", "232", first, second});
    QCOMPARE(raw.exitCode, 0);
    QCOMPARE(QString::fromUtf8(raw.out), QString("0120 : 41 54\n0009 : 4F 4B\n"));
    QCOMPARE(raw.err, QString("tallyvue-decode: 3 bus-data frames of other modes not shown (MDB 3); "
                              "--mode chooses the mode\n"));
}

void TestDecodeTool::stats()
{
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    QByteArray bad = build(0x04);
    bad[5] = char(bad[5] ^ 1); // check byte wrong: the record is skipped
    // Eight records, the damaged one third. Its offset 76 is the 24 bytes of the pcap header, two
    // record headers of 16, and the first two frames with 12 and 8 bytes.
    QVERIFY(DecodeTool::writeCapture(capture, {build(TypeVersion, QByteArray("\x03" "2.0", 4)), build(0x04), bad,
                                               build(0x04), build(TypeNone), pollAndReset()[0],
                                               busData(1, 2, 0, 4, QByteArray(6, 0)), build(0x42)}));
    const DecodeTool::Run run = DecodeTool::run({"--stats", "--mode", "MDB", capture});
    // A skipped record makes the status 1, although everything else in the capture is read.
    QCOMPARE(run.exitCode, 1);
    // The seven frames are the eight records less the bad one: 1 + 2 + 1 + 2 + 1. The ISS frame is
    // counted among them even though --mode keeps it from being shown, and 0x42 has a line of its
    // own beside the other heartbeat type.
    QCOMPARE(run.err, QString("tallyvue-decode: %1: 1 record skipped that is not a whole adapter frame "
                              "(the first is record 3 at byte offset 76)\n"
                              "tallyvue-decode: 1 bus-data frame of other modes not shown (ISS 1); "
                              "--mode chooses the mode\n"
                              "frames: 7\n"
                              "  0x00 nothing to do: 1\n"
                              "  0x02 bus data: 2 (MDB 1, ISS 1)\n"
                              "  0x03 firmware version: 1\n"
                              "  0x04 heartbeat: 2\n"
                              "  0x42 heartbeat: 1\n"
                              "bad frames: 1\n")
                          .arg(capture));
}

void TestDecodeTool::badInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // %1 the input
    QTest::addColumn<int>("linesOut");    // lines printed before or despite the problem
    // Status 3 stands for an input that cannot be read as a capture, 1 for one that is damaged
    // part of the way through.
    QTest::newRow("missing") << "missing" << 3 << "cannot open %1: No such file or directory" << 0;
    QTest::newRow("unreadable: a folder") << "folder" << 3 << "cannot read %1: Is a directory" << 0;
    QTest::newRow("no pcap") << "text" << 3 << "%1 is not a pcap capture (unknown file format)" << 0;
    QTest::newRow("foreign link type") << "ethernet" << 3
                                       << "%1 is not a Tallyvue capture: its link type is 1 (EN10MB), not 147 (USER0)" << 0;
    QTest::newRow("empty file: an empty capture") << "empty" << 0 << "" << 0;
    QTest::newRow("cut short") << "cut" << 1
                               << "%1: stopped at record 3 (byte offset 98): the record is cut short; "
                                  "the records before it are decoded" << 4;
    // The good capture is printed in full, four messages of two lines each, and the status still
    // tells of the missing one.
    QTest::newRow("missing, then a good one") << "missing+good" << 3 << "cannot open %1: No such file or directory" << 8;
    QTest::newRow("standard input") << "-" << 0 << "" << 8;
}

// A capture that cannot be read at all is named and counts for the exit
// status; the others are still decoded. A damaged one is decoded up to the damage.
void TestDecodeTool::badInput()
{
    QFETCH(QString, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, linesOut);
    QTemporaryDir dir;
    const QString good = dir.filePath("good.pcap");
    QVERIFY(DecodeTool::writeCapture(good, pollAndReset()));
    // No file is made here. The rows "missing" and "missing+good" have no code of their own below
    // or add just the good file, so this path stays without a file for them.
    QString path = dir.filePath("input.pcap");
    QStringList arguments{path};
    QByteArray stdinBytes;
    if (input == "folder") {
        path = dir.path();
        arguments = {path};
    } else if (input == "text") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("0100 : M-> 0B 0B\n") > 0);
    } else if (input == "ethernet") {
        // The writer is given link type 1, Ethernet, so the file is a proper pcap capture that
        // holds the wrong kind of data.
        CaptureWriter writer(1);
        QVERIFY(writer.open(path) && writer.write(DecodeTool::FirstUs, QByteArray(60, 0)) && writer.close());
    } else if (input == "empty") {
        QFile file(path);
        // Opening for writing is enough to create the file with no bytes in it.
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (input == "cut") {
        QVERIFY(QFile::copy(good, path));
        QFile file(path);
        // Takes off the whole last record, 36 bytes, and 5 bytes of the one before it. Two whole
        // records remain, which is four lines of text, and the damage is reported at the start of
        // record 3.
        QVERIFY(file.resize(file.size() - 5 - 36));
    } else if (input == "missing+good") {
        arguments << good;
    } else if (input == "-") {
        arguments = {"-"};
        stdinBytes = DecodeTool::readFile(good);
    }
    const DecodeTool::Run run = DecodeTool::run(arguments, stdinBytes);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    // A row without a message expects nothing at all on standard error, so the tool's name is put
    // in front just where there is a message.
    QCOMPARE(run.err, message.isEmpty() ? QString() : "tallyvue-decode: " + message.arg(path) + "\n");
    const QStringList out = lines(run.out);
    QCOMPARE(out.size(), linesOut);
    // The lines must be the first ones of the undamaged capture, not merely the right number of
    // them.
    QCOMPARE(out, lines(DecodeTool::run({good}).out).mid(0, linesOut));
}

void TestDecodeTool::wrongCommandLine_data()
{
    // The test creates no x.pcap. Each of these must be refused for its command line, before the
    // tool tries to open an input.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--colour", "x.pcap"} << "Unknown option 'colour'. (see --help)";
    QTest::newRow("no capture") << QStringList{} << "no capture given (see --help)";
    QTest::newRow("unknown mode") << QStringList{"--mode", "LIN", "x.pcap"}
                                  << "--mode: unknown mode \"LIN\"; the modes are MDB|VSI|VTS|232|ISS|Debug|485|CAN|TTL";
    QTest::newRow("unknown format") << QStringList{"--format", "xml", "x.pcap"}
                                    << "--format: \"xml\" is none of text, html, jsonl, line";
    QTest::newRow("unknown filter") << QStringList{"--hide", "poll,coins", "x.pcap"}
                                    << "--hide: unknown filter \"coins\"; the filters are poll, coin, bill, card, "
                                       "remote, amount, button";
    QTest::newRow("standard input twice") << QStringList{"-", "x.pcap", "-"}
                                          << "standard input (-) can be read only once";
    QTest::newRow("port options without a port") << QStringList{"--baud", "9600", "--record", "r.pcap", "x.pcap"}
                                                 << "--baud, --record: only with --port";
    QTest::newRow("waiting for a port without one") << QStringList{"--reconnect", "x.pcap"}
                                                    << "--reconnect: only with --port";
    QTest::newRow("a port and a capture") << QStringList{"--port", "/dev/null", "x.pcap"}
                                          << "--port decodes the live port; give no capture with it";
    // No mode is given, so this row also shows that the live port starts with MDB.
    QTest::newRow("a rate for MDB") << QStringList{"--port", "/dev/null", "--baud", "9600"}
                                    << "--baud: the mode MDB has no baud rates";
    QTest::newRow("events and vends together") << QStringList{"--events", "--vends", "x.pcap"}
                                               << "--events and --vends: give one of them (each is a table of its own)";
    QTest::newRow("events as html") << QStringList{"--events", "--format", "html", "x.pcap"}
                                    << "--format: \"html\" is none of text, jsonl, csv (with --events)";
    QTest::newRow("lines as csv") << QStringList{"--format", "csv", "x.pcap"}
                                  << "--format: csv is for --events and --vends; the lines are text, html, jsonl or line";
    // Both options that do not fit are named in one message, in the way the port options are
    // above.
    QTest::newRow("vends of hidden messages") << QStringList{"--vends", "--hide", "poll", "--time", "x.pcap"}
                                              << "--vends lists what every message says; it takes no --hide, --time";
    QTest::newRow("events into an export") << QStringList{"--export-mdb", "o.pcap", "--events", "x.pcap"}
                                           << "--export-mdb writes every MDB message; it takes no --events";
    // The mode is accepted in lower case and named in the message as the tool writes it. The rates
    // listed here are in the order that the box's rate numbers follow.
    QTest::newRow("a rate the bus has not") << QStringList{"--port", "/dev/null", "--mode", "can", "--baud", "9600"}
                                            << "--baud: CAN has no rate \"9600\"; its rates are 125 kbps, 250 kbps, "
                                               "500 kbps, 1 Mbps";
}

void TestDecodeTool::wrongCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const DecodeTool::Run run = DecodeTool::run(arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "tallyvue-decode: " + message + "\n");
    // Standard output stays empty, so a script that reads it never takes an error message for
    // data.
    QCOMPARE(run.out, QByteArray());
}

void TestDecodeTool::outputThatCannotBeWritten()
{
    QTemporaryDir dir;
    const QString capture = dir.filePath("c.pcap");
    QVERIFY(DecodeTool::writeCapture(capture, pollAndReset()));
    // The process is started directly because its standard output has to go to a device instead of
    // being collected.
    QProcess tool;
    // On Linux every write to this device fails with "no space left", which gives a full disk
    // without filling one.
    tool.setStandardOutputFile("/dev/full");
    tool.start(DecodeTool::path(), {capture});
    QVERIFY(tool.waitForFinished(10000));
    QCOMPARE(tool.exitCode(), 4);
    QCOMPARE(QString::fromUtf8(tool.readAllStandardError()),
             QString("tallyvue-decode: cannot write the output: No space left on device\n"));
}

// The box gets the mode and rate asked for, its heartbeats are answered, the
// lines come as the frames do, and Ctrl-C leaves a capture that decodes to
// the very lines shown live.
void TestDecodeTool::livePortRecorded()
{
    SimBoxConfig config;
    config.speed = 20;
    config.heartbeatMs = 50;
    SimBox box(config);
    QVERIFY(box.open());
    // The spy and the list of sent frames are connected before the tool starts, so the first mode
    // change and the first frames are caught.
    QSignalSpy modes(&box, &SimBox::modeChanged);
    QList<QByteArray> sent;
    connect(&box, &SimBox::frameSent, this, [&sent](const QByteArray &frame) { sent << frame; });
    QTemporaryDir dir;
    const QString record = dir.filePath("live.pcap");
    LiveTool tool;
    QVERIFY(tool.start({"--port", box.portName(), "--mode", "CAN", "--baud", "250k", "--record", record}));
    QTRY_COMPARE(modes.size(), 1);
    // 7 is CAN and 1 the place of 250 kbps in its list of rates, counted from 0 after 125 kbps.
    // The short form "250k" is accepted for it.
    QCOMPARE(modes[0], QVariantList({7, 1}));
    // Two answers show that the tool keeps answering heartbeats and not just the first one.
    QTRY_VERIFY(box.heartbeatsAnswered >= 2);
    QTRY_VERIFY_WITH_TIMEOUT(tool.out.count('\n') >= 20, 10000);
    QVERIFY(tool.interruptAndWait());
    // Being interrupted is the normal way to end a live run, so it counts as success.
    QCOMPARE(tool.process.exitCode(), 0);

    const CaptureRead recorded = readCapture(record);
    // Joined so that one comparison checks both: the sum is empty only if there was neither an
    // error nor a skipped record.
    QCOMPARE(recorded.error + recorded.skipped, QString());
    // The recording need not hold all that was sent, because the box may send more frames while
    // the tool is being stopped. What it holds must be unchanged and in order.
    QVERIFY(inOrderOf(recorded.frames, sent));
    const QString &err = tool.err;
    QVERIFY2(err.contains(QString("%1 frames recorded in %2").arg(recorded.frames.size()).arg(record)), qPrintable(err));
    QVERIFY(err.contains(box.portName() + ": the box runs firmware SIM_1.0.0"));
    const DecodeTool::Run again = DecodeTool::run({record});
    QCOMPARE(again.exitCode, 0);
    // Compared byte for byte, including the gaps. The second run gets no --mode and takes CAN from
    // the recorded frames.
    QCOMPARE(again.out, tool.out);
}

void TestDecodeTool::livePortProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // %1 the port, %2 the record file
    QTest::newRow("no such port") << "port" << 3 << "cannot open %1: No such file or directory";
    QTest::newRow("record file cannot be made") << "record" << 4 << "cannot create %2: No such file or directory";
    // The message is left open after the bracket, since the reason that follows is not fixed by
    // this test.
    QTest::newRow("the box goes away") << "hang-up" << 1 << "%1 lost (";
}

void TestDecodeTool::livePortProblems()
{
    QFETCH(QString, problem);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    SimBoxConfig config;
    config.speed = 20;
    SimBox box(config);
    QVERIFY(box.open());
    QTemporaryDir dir;
    const QString port = problem == "port" ? dir.filePath("no-port") : box.portName();
    // The folders in this path do not exist, so the file cannot be created, while the port itself
    // is good.
    const QString record = problem == "record" ? dir.filePath("no/folder/r.pcap") : dir.filePath("r.pcap");
    LiveTool tool;
    QVERIFY(tool.start({"--port", port, "--record", record}));
    if (problem == "hang-up") {
        // The box hangs up only after a message has been shown. The port is then lost in the
        // middle of decoding, and the recording has frames to check.
        QTRY_VERIFY(tool.out.contains("POLL"));
        box.hangUp();
    }
    QVERIFY(tool.waitForEnd());
    QCOMPARE(tool.process.exitCode(), exitCode);
    const QString &err = tool.err;
    // message is the test's own copy of the row's text, so replacing the marks in place leaves the
    // row as it was. The row about the port has no %2, and the one about the file no %1.
    const QString expected = "tallyvue-decode: " + message.replace("%1", port).replace("%2", record);
    // Looks for the message anywhere in the output, as a live run also writes other notes to
    // standard error, such as the firmware of the box.
    QVERIFY2(err.contains(expected), qPrintable(err));
    if (problem == "hang-up") {
        const CaptureRead recorded = readCapture(record);
        // Losing the port must still leave a recording that reads to its proper end, with no
        // record cut short.
        QCOMPARE(recorded.status, CaptureReader::Status::End);
        QVERIFY(!recorded.frames.isEmpty());
    }
}

// Creates a full QApplication, which the window and the text browser of the first test need.
QTEST_MAIN(TestDecodeTool)
#include "tst_decodetool.moc"
