// The decoding session: bus-data frames are routed by their mode byte to the
// monitor of the selected mode, exactly as the monitors decode them alone.
#include "base/busmodes.h"
#include "link/adapterframe.h"
#include "mdb/mdb.h"
#include "mdb/mdbsummary.h"
#include "mdb/vendlog.h"
#include "session/decodesession.h"
#include "monitors/iebus.h"
#include "monitors/rs232.h"
#include "monitors/vsi.h"
#include "monitors/vts.h"
#include "sim/simmodes.h"
#include "support/fakehost.h"

#include <QtTest>

namespace {
using Frames = QList<QByteArray>;

QByteArray frame(quint32 start, quint32 end, quint8 direction, quint8 mode, const char *hex)
{
    return AdapterFrame::busData(start, end, direction, mode, QByteArray::fromHex(hex));
}

// A few frames of the given mode: a VTS sync mark, a master and a slave message.
Frames traffic(quint8 mode)
{
    return {frame(0, 10, 2, mode, ""), frame(20, 30, 0, mode, "0b010b00"),
            frame(35, 40, 1, mode, "0001"), frame(50, 60, 0, mode, "0001800801081f")};
}

// The lines the mode's monitor gives when it is driven on its own.
QStringList aloneLines(int mode, const Frames &frames)
{
    FakeHost host;
    MDB mdb(&host);
    RS232 raw(&host);
    VSI vsi(&host);
    VTS vts;
    QObject::connect(&vts, &VTS::showTranslation, [&] { host.appendRecord(vts.translation); });
    Iebus iebus(nullptr, &host);
    for (const QByteArray &f : frames) {
        switch (mode) {
        case 0: mdb.packageProcess(f); break;
        case 1: vsi.packageProcess(f); break;
        case 2: vts.packageProcess(f); break;
        case 4: iebus.packageProcess(f); break;
        default: raw.packageProcess(f); break;
        }
    }
    return host.lines;
}
}

class TestDecodeSession : public QObject
{
    Q_OBJECT
private slots:
    void routesByMode_data();
    void routesByMode();
    void framesOfAnotherModeAreIgnored();
    void rawModesShareOneMonitor();
    void resetStartsAfresh_data();
    void resetStartsAfresh();
    void clearWhileAReplyWaits_data();
    void clearWhileAReplyWaits();
    void fieldsAreThoseOfTheirMessage();
};

void TestDecodeSession::routesByMode_data()
{
    QTest::addColumn<int>("mode");
    const char *names[] = {"MDB", "VSI", "VTS", "232", "ISS", "Debug", "485", "CAN", "TTL"};
    for (int mode = 0; mode < BusModes::Count; ++mode)
        QTest::newRow(names[mode]) << mode;
}

void TestDecodeSession::routesByMode()
{
    QFETCH(int, mode);
    const Frames frames = traffic(quint8(mode));
    FakeHost host;
    DecodeSession session(&host);
    session.setMode(mode);
    for (const QByteArray &f : frames)
        session.busData(f);
    QVERIFY(!host.lines.isEmpty());
    QCOMPARE(host.lines, aloneLines(mode, frames));
}

void TestDecodeSession::framesOfAnotherModeAreIgnored()
{
    FakeHost host;
    DecodeSession session(&host);
    QCOMPARE(session.mode(), int(DecodeSession::ModeMdb));
    session.busData(frame(100, 200, 0, 1, "0b010b00"));   // VSI frame
    session.busData(frame(100, 200, 0, 0xff, "0b010b00")); // mode -1
    session.busData(QByteArray::fromHex("a55a000e02000000"));   // too short for a mode byte
    QVERIFY(host.lines.isEmpty());
    QCOMPARE(session.mdb().lastTickEnd, 0u);

    // Once the mode is selected, the same frame decodes.
    session.setMode(DecodeSession::ModeVsi);
    session.busData(frame(100, 200, 0, 1, "0b010b00"));
    QCOMPARE(host.lines, QStringList{"<span style='color: blue;'>0100 : 0B 01 0B 00</span>"});
    QCOMPARE(DecodeSession::frameMode(QByteArray(14, 0)), -1);
    QCOMPARE(DecodeSession::frameMode(frame(0, 0, 0, 0xff, "")), -1);
    QCOMPARE(DecodeSession::frameMode(frame(0, 0, 0, 7, "")), 7);
}

void TestDecodeSession::rawModesShareOneMonitor()
{
    FakeHost host;
    DecodeSession session(&host);
    session.setMode(DecodeSession::Mode232);
    session.busData(frame(0, 100, 0, 3, "41"));
    session.setMode(DecodeSession::ModeCan);
    session.busData(frame(112, 120, 1, 7, "42"));
    QCOMPARE(host.lines.last(), QStringLiteral("<span style='color: green;'>0012 : 42</span>"));
}

void TestDecodeSession::resetStartsAfresh_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("MDB") << int(DecodeSession::ModeMdb);
    QTest::newRow("VTS") << int(DecodeSession::ModeVts);
    QTest::newRow("ISS") << int(DecodeSession::ModeIss);
    QTest::newRow("CAN") << int(DecodeSession::ModeCan);
}

// After a reset the same frames decode as in a new session (gaps, pairing,
// the VTS sync mark), the summary knows no device, and the mode stays.
void TestDecodeSession::resetStartsAfresh()
{
    QFETCH(int, mode);
    const Frames frames = SimModes::cycleFrames(mode, 2);
    const auto secondPass = [&](bool reset) {
        FakeHost host;
        DecodeSession session(&host);
        session.setMode(mode);
        for (const QByteArray &f : frames)
            session.busData(f);
        const QStringList first = host.lines;
        host.lines.clear();
        if (reset) {
            session.reset();
            // The summary knows no device any more; the mode stays.
            for (int d = 0; d < Mdb::DeviceCount; ++d) {
                QVERIFY(!session.summary().device(Mdb::Device(d)).answered);
                QVERIFY(!session.summary().device(Mdb::Device(d)).identity);
                QVERIFY(!session.summary().device(Mdb::Device(d)).setup);
            }
            QCOMPARE(session.mode(), mode);
        }
        for (const QByteArray &f : frames)
            session.busData(f);
        QVERIFY(!first.isEmpty());
        QCOMPARE(host.lines == first, reset);
    };
    secondPass(false); // the state carries over: the first gap at least differs
    secondPass(true);
}

void TestDecodeSession::clearWhileAReplyWaits_data()
{
    QTest::addColumn<bool>("clearSummary");
    QTest::addColumn<bool>("clearVends");
    QTest::newRow("no clear") << false << false;
    QTest::newRow("summary cleared") << true << false;
    QTest::newRow("vends cleared") << false << true;
}

// A coin deposited in a POLL reply counts once the controller ACKs it; the
// summary or the vends cleared between the reply and its ACK let it go, each
// for itself alone.
void TestDecodeSession::clearWhileAReplyWaits()
{
    QFETCH(bool, clearSummary);
    QFETCH(bool, clearVends);
    FakeHost host;
    DecodeSession session(&host);
    session.setMode(DecodeSession::ModeMdb);
    session.busData(frame(0, 2, 0, 0, "0b010b00"));       // POLL
    session.busData(frame(4, 8, 1, 0, "410005004601"));   // coin type 1 to the cash box
    if (clearSummary)
        session.summary().reset();
    if (clearVends)
        session.vends().reset();
    session.busData(frame(10, 11, 0, 0, "0000"));         // ACK
    QCOMPARE(session.summary().coins().toCashBox[1], quint64(clearSummary ? 0 : 1));
    QCOMPARE(session.vends().rows().size(), qsizetype(clearVends ? 0 : 1));
}

namespace {
// The fields of a reading as text, "name=text=value" each (numbers with #).
QStringList fieldsOf(const Reading &reading)
{
    QStringList out;
    for (const ReadingField &f : reading.fields)
        out.append(QString(f.name) + u'=' + f.text + (f.numeric ? QStringLiteral("=#") + QString::number(f.value) : QString()));
    return out;
}

// Keeps a copy of every record and its fields as they were when it came.
class KeepingHost : public MonitorHost
{
public:
    void appendRecord(const LogRecord &record) override
    {
        kept.append(record);
        seen.append(fieldsOf(record.reading));
    }
    QList<LogRecord> kept;
    QList<QStringList> seen;
};
}

// The monitor reads each message into the storage of the last one: a
// reading has its own message's fields only, none left over from a longer
// one before it, and a copy kept by the host keeps its fields.
void TestDecodeSession::fieldsAreThoseOfTheirMessage()
{
    KeepingHost host;
    DecodeSession session(&host);
    session.setMode(DecodeSession::ModeMdb);
    const char *messages[][2] = {
        {"0b010b00", "210071001f00b101"}, // slugs and a coin rejected: four fields
        {"0b010b00", "430000004301"},     // a coin to the cash box: three, one text shorter
        {"0b010b00", "520019006b01"},     // a coin to the tubes: a shorter first text
        {"0b010b00", "02000201"},         // payout busy: one field, a longer text
    };
    quint32 tick = 0;
    for (const auto &exchange : messages) {
        session.busData(frame(tick, tick + 2, 0, 0, exchange[0]));
        session.busData(frame(tick + 4, tick + 8, 1, 0, exchange[1]));
        session.busData(frame(tick + 10, tick + 11, 0, 0, "0000"));
        tick += 20;
    }
    QCOMPARE(host.kept.size(), 12);
    QCOMPARE(host.seen[1], QStringList({"Slugs Since Last Activity=1=#1", "Routing=REJECTED", "Coin Type=1=#1",
                                        "Coins in Tube=31=#31"}));
    QCOMPARE(host.seen[4], QStringList({"Routing=CASH BOX", "Coin Type=3=#3", "Coins in Tube=0=#0"}));
    QCOMPARE(host.seen[7], QStringList({"Routing=TUBES", "Coin Type=2=#2", "Coins in Tube=25=#25"}));
    QCOMPARE(host.seen[10], QStringList({"Status=Changer Payout Busy=#2"}));
    for (qsizetype i = 0; i < host.kept.size(); ++i)
        QCOMPARE(fieldsOf(host.kept[i].reading), host.seen[i]);
}

QTEST_GUILESS_MAIN(TestDecodeSession)
#include "tst_decodesession.moc"
