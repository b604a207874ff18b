// The dissector for Wireshark (tools/wireshark/tallyvue.lua) run by a real
// tshark, as a user who is not root (tests/wireshark/tshark-as-user.sh), over
// captures of the simulated box's traffic of every mode, of odd MDB
// messages, with wrong check bytes and cut short: every record dissected,
// the frame's fields as the capture holds them, expert items on wrong check
// bytes and MDB checksums, no Lua error, each MDB message behind the
// pseudo-header tallyvue-decode --export-mdb gives it (also on a second
// pass) and, where tshark has Wireshark's MDB dissector (4.2 and later),
// decoded by it exactly as the export is.
//
// tests/wireshark/debian13.sh runs this test again against the tshark of a
// Debian 13 root folder: TALLYVUE_TSHARK_ROOT names the folder,
// TALLYVUE_WIRESHARK_WORKDIR a folder inside it for the files, and
// TALLYVUE_REQUIRE_MDB_DISSECTOR=1 makes a tshark without the MDB dissector
// a failure.
#include "link/adapterframe.h"
#include "link/capturereader.h"
#include "link/linkevent.h"
#include "mdb/mdb.h"
#include "base/busmodes.h"
#include "sim/mdbmessages.h"
#include "sim/simmodes.h"
#include "support/decodetool.h"
#include "base/logrecord.h"
#include "base/monitorhost.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace AdapterFrame;

namespace {

constexpr int ModeMdb = 0;

struct Tshark
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QString err;
};

Tshark tshark(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(TALLYVUE_TSHARK_AS_USER), arguments);
    Tshark r;
    if (!p.waitForStarted(10000))
        return r;
    p.closeWriteChannel();
    r.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The fields asked of every record, in this order.
namespace Col {
enum : int {
    Protocols, Length, Type, Check, Trailer, StartTick, EndTick, Direction, Mode, ModeName,
    Payload, Version, MdbRecord, MdbRole, Experts, Count
};
}
const char *const FieldNames[Col::Count] = {
    "frame.protocols", "tallyvue.length", "tallyvue.type", "tallyvue.check", "tallyvue.trailer",
    "tallyvue.start_tick", "tallyvue.end_tick", "tallyvue.direction", "tallyvue.mode", "tallyvue.mode.name",
    "tallyvue.payload", "tallyvue.version", "tallyvue.mdb.record", "tallyvue.mdb.role",
    "_ws.expert.message",
};

quint16 u16(const QByteArray &b, int offset)
{
    return quint16((quint8(b[offset]) << 8) | quint8(b[offset + 1]));
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// tshark prints byte fields with or without colons, by version.
QString bytesColumn(const QString &text)
{
    return QString(text).remove(':').toLower();
}

uint number(const QString &text)
{
    bool ok = false;
    const uint n = text.toUInt(&ok, 0); // "0x0b" or "11"
    return ok ? n : 0xFFFFFFFF;
}

// The data bytes in hex, their mode bits as "0" and "1", one for each.
QByteArray mdbPayload(const char *dataHex, const char *modes)
{
    const QByteArray data = QByteArray::fromHex(dataHex);
    Q_ASSERT(qstrlen(modes) == uint(data.size()));
    QByteArray payload;
    for (int i = 0; i < data.size(); ++i)
        payload.append(data[i]).append(char(modes[i] - '0'));
    return payload;
}

QByteArray mdbFrame(quint8 direction, const char *dataHex, const char *modes)
{
    return busData(1, 2, direction, ModeMdb, mdbPayload(dataHex, modes));
}

// The box's frames around a mode's traffic: its version, heartbeats, an
// empty frame and an upgrade request.
QList<QByteArray> modeFrames(int mode)
{
    QList<QByteArray> frames{build(TypeVersion, QByteArray("\x09SIM_1.0.0", 10)), build(0x04)};
    const QList<QByteArray> traffic = SimModes::cycleFrames(mode, mode == ModeMdb ? 2 : 1);
    for (int i = 0; i < traffic.size(); ++i) {
        frames << traffic[i];
        if (i % 40 == 39)
            frames << build(0x04);
    }
    return frames << build(TypeNone) << build(TypeUpgradeRequest);
}

// Every kind of MDB message the monitor tells apart, and the edges of the
// bus-data frame.
QList<QByteArray> oddMdbFrames()
{
    return {
        mdbFrame(0, "0B0B", "10"),              // POLL
        mdbFrame(1, "00", "1"),                 // peripheral ACK
        mdbFrame(0, "0909", "10"),              // SETUP
        mdbFrame(1, "010204", "001"),           // reply, checksum wrong
        mdbFrame(0, "00", "0"),                 // controller ACK
        mdbFrame(0, "AA", "0"),                 // RET
        mdbFrame(0, "FF", "0"),                 // controller NAK
        mdbFrame(0, "4040", "10"),              // a command of no known device
        mdbFrame(1, "0505", "01"),              // its reply
        mdbFrame(1, "FF", "1"),                 // peripheral NAK
        mdbFrame(1, "41", "1"),                 // another lone byte with the mode bit
        mdbFrame(0, "0B", "1"),                 // a command without its checksum
        mdbFrame(0, "0102", "00"),              // controller data that is no acknowledgement
        mdbFrame(1, "1212", "10"),              // a command, whatever the direction byte says
        mdbFrame(0, "6060", "10"),              // the second reader's RESET
        mdbFrame(1, "0303", "01"),              // reply to it
        busData(1, 2, 0, ModeMdb, QByteArray::fromHex("0B020B00")), // a mode byte neither 0 nor 1
        busData(1, 2, 0, ModeMdb, QByteArray::fromHex("300130")), // odd payload: last byte mode 0
        busData(3, 4, 0, ModeMdb, QByteArray()),                  // no bus bytes: no message
        build(TypeBusData, QByteArray::fromHex("0000000100")),    // too short for the fields
        busData(5, 6, 0, 9, QByteArray::fromHex("01")),           // an unknown mode
        build(TypeVersion, QByteArray("\x7fV1", 3)),              // a count past the frame
        build(TypeVersion, QByteArray("\xffV1", 3)),              // a negative count
    };
}

// A cycle of MDB traffic in which every fifth frame has a wrong check byte,
// and records that are no whole frame: a wrong header, a wrong length field,
// too short for a frame.
QList<QByteArray> badCheckFrames()
{
    QList<QByteArray> frames = SimModes::cycleFrames(ModeMdb, 1);
    for (int i = 4; i < frames.size(); i += 5)
        frames[i][frames[i].size() - 3] = char(frames[i][frames[i].size() - 3] ^ 0x5A);
    QByteArray header = mdbFrame(0, "0B0B", "10");
    header[0] = char(0xA4);
    QByteArray length = mdbFrame(0, "0B0B", "10");
    length[3] = char(length[3] + 1);
    frames.insert(3, header);
    frames.insert(7, length);
    frames.insert(9, QByteArray::fromHex("A55A000502"));
    return frames;
}

// What the MDB monitor makes of each message that Tallyvue reads, shown or hidden.
class Roles : public MonitorHost
{
public:
    Roles() : m_mdb(this) {}
    void appendRecord(const LogRecord &record) override
    {
        if (!record.bytes.isEmpty())
            records << record;
    }
    void frame(const QByteArray &f) { m_mdb.packageProcess(f); }
    QList<LogRecord> records;

private:
    MDB m_mdb;
};

bool isMdbMessage(const QByteArray &f)
{
    return f.size() > BusDataOverhead && quint8(f[4]) == TypeBusData && f[ModeOffset] == ModeMdb;
}

// One link event of each kind, with what a record of it holds; then a
// heartbeat of the same frame type, which is the box's.
QList<LinkEvent> linkEventsOfEveryKind()
{
    QList<LinkEvent> events;
    for (int kind = 1; kind <= LinkEvent::KindCount; ++kind) {
        LinkEvent e;
        e.kind = LinkEvent::Kind(kind);
        e.timeUs = 1747563300000000 + kind;
        e.mode = kind == 1 ? 3 : 0;
        e.baud = kind == 1 ? 2 : -1;
        e.count = 1000 + kind;
        e.claimed = 2000;
        e.ok = kind % 2 == 0;
        e.text = QString::fromUtf8("ttyUSB0 é %1").arg(kind);
        e.bytes = QByteArray::fromHex("A55A000C02000000000D0B");
        e.length = int(e.bytes.size());
        events << e;
    }
    return events;
}

QList<QByteArray> linkEventFrames()
{
    QList<QByteArray> frames;
    for (const LinkEvent &e : linkEventsOfEveryKind())
        frames << LinkEventRecord::frame(e);
    frames << build(LinkEventRecord::FrameType) << modeFrames(ModeMdb).mid(0, 4);
    return frames;
}

bool hasChecksum(Mdb::Role role)
{
    return role == Mdb::Role::Command || role == Mdb::Role::Reply;
}

} // namespace

class TestWireshark : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyRecordDissected_data();
    void everyRecordDissected();
    void mdbDissectorDecodesAsTheExport_data();
    void mdbDissectorDecodesAsTheExport();
    void linkEventsDissected();

private:
    QString writeCapture(const QString &name, const QList<QByteArray> &frames, qint64 cutBytes = 0);
    QList<QStringList> fieldRows(const QStringList &arguments, QString *problem);
    QList<QByteArray> exportRecords(const QString &capture);
    QList<QJsonObject> mdbLayers(const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;
    QString m_lua;
    bool m_hasMdb = false;
};

void TestWireshark::initTestCase()
{
    const QString root = qEnvironmentVariable("TALLYVUE_TSHARK_ROOT");
    if (root.isEmpty() && QStandardPaths::findExecutable("tshark").isEmpty())
        QSKIP("tshark is not installed (scripts/setup-deps.sh --for-tests installs it)");
    m_dir = qEnvironmentVariable("TALLYVUE_WIRESHARK_WORKDIR");
    if (m_dir.isEmpty()) {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_dir = m_tmp->path();
    }
    // tshark runs as another user: it reads the files, and writes nothing.
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(m_dir, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    m_lua = QDir(m_dir).filePath("tallyvue.lua");
    QFile::remove(m_lua);
    QVERIFY(QFile::copy(QStringLiteral(TALLYVUE_WIRESHARK_LUA), m_lua));
    QVERIFY(QFile::setPermissions(m_lua, readable));

    const Tshark version = tshark({"--version"});
    QVERIFY2(version.finished && version.exitCode == 0, qPrintable(version.err));
    qInfo("%s", version.out.left(version.out.indexOf('\n')).constData());
    // Each protocol a line: name, short name, filter name, then flags.
    const Tshark protocols = tshark({"-G", "protocols"});
    QVERIFY2(protocols.finished && protocols.exitCode == 0, qPrintable(protocols.err));
    m_hasMdb = QRegularExpression("(^|\n)[^\t\n]*\t[^\t\n]*\tmdb(\t|\n|$)")
                   .match(QString::fromUtf8(protocols.out)).hasMatch();
    qInfo("Wireshark's MDB dissector: %s", m_hasMdb ? "there" : "not there");
}

QString TestWireshark::writeCapture(const QString &name, const QList<QByteArray> &frames, qint64 cutBytes)
{
    const QString path = QDir(m_dir).filePath(name + ".pcap");
    if (!DecodeTool::writeCapture(path, frames))
        return QString();
    QFile file(path);
    if (cutBytes > 0 && !file.resize(file.size() - cutBytes))
        return QString();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return path;
}

// One row of fields per record that tshark read; problem names what tshark
// said on standard error, beyond a capture cut short.
QList<QStringList> TestWireshark::fieldRows(const QStringList &arguments, QString *problem)
{
    QStringList args{"-n", "-X", "lua_script:" + m_lua, "-T", "fields", "-E", "separator=/t",
                     "-E", "occurrence=a", "-E", "aggregator=|"};
    for (const char *field : FieldNames)
        args << "-e" << field;
    const Tshark t = tshark(args + arguments);
    *problem = t.finished ? t.err : QStringLiteral("tshark did not finish: ") + t.err;
    QList<QStringList> rows;
    for (const QByteArray &line : t.out.split('\n')) {
        if (!line.isEmpty())
            rows << QString::fromUtf8(line).split('\t');
    }
    return rows;
}

QList<QByteArray> TestWireshark::exportRecords(const QString &capture)
{
    const QString out = QDir(m_dir).filePath(QFileInfo(capture).completeBaseName() + "-mdb.pcap");
    const DecodeTool::Run run = DecodeTool::run({"--export-mdb", out, capture});
    QList<QByteArray> records;
    if (!run.finished || run.exitCode > 1) // 1: skipped records, damage
        return records;
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QString problem;
    for (const CaptureRecord &r : CaptureReader::readAll(out, &problem, CaptureFile::LinkTypeMdb))
        records << r.bytes;
    return records;
}

void TestWireshark::everyRecordDissected_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("cutBytes");
    for (int mode = 0; mode < BusModes::Count; ++mode)
        QTest::newRow(qPrintable(BusModes::name(mode))) << modeFrames(mode) << 0;
    QTest::newRow("odd MDB messages") << oddMdbFrames() << 0;
    QTest::newRow("wrong check bytes") << badCheckFrames() << 0;
    QTest::newRow("cut short") << modeFrames(ModeMdb) << 9; // in the last record
    QTest::newRow("link events") << linkEventFrames() << 0;
}

// Field by field as the capture holds the frame; the MDB messages as the
// export writes them and as the monitor takes them.
void TestWireshark::everyRecordDissected()
{
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, cutBytes);
    const QString capture = writeCapture(QTest::currentDataTag(), frames, cutBytes);
    QVERIFY(!capture.isEmpty());
    if (cutBytes > 0)
        frames.removeLast();

    QString problem;
    const QList<QStringList> rows = fieldRows({"-r", capture}, &problem);
    QVERIFY2(cutBytes > 0 ? problem.contains("cut short") : problem.isEmpty(), qPrintable(problem));
    QCOMPARE(rows.size(), frames.size());

    const QList<QByteArray> exported = exportRecords(capture);
    Roles roles;
    int message = 0;
    for (int i = 0; i < frames.size(); ++i) {
        const QByteArray &f = frames[i];
        const QStringList &row = rows[i];
        const QString where = QString("record %1: %2 -> %3").arg(i + 1).arg(hex(f), row.join(" / "));
        QVERIFY2(row.size() == Col::Count, qPrintable(where));
        QVERIFY2(row[Col::Protocols].split(':').contains("tallyvue"), qPrintable(where));
        // A Lua error, or an exception past the end of the record.
        QVERIFY2(!row[Col::Experts].contains("Lua Error") && !row[Col::Experts].contains("Exception"),
                 qPrintable(where));
        const QStringList experts = row[Col::Experts].split('|', Qt::SkipEmptyParts);
        auto expert = [&](const QString &text) {
            return std::any_of(experts.begin(), experts.end(), [&](const QString &e) { return e.startsWith(text); });
        };
        if (f.size() < MinLength) {
            QVERIFY2(expert("Record shorter than an adapter frame"), qPrintable(where));
            continue;
        }
        QCOMPARE(number(row[Col::Length]), uint(u16(f, 2)));
        QCOMPARE(number(row[Col::Type]), uint(quint8(f[4])));
        QCOMPARE(number(row[Col::Check]), uint(quint8(f[f.size() - 3])));
        QCOMPARE(number(row[Col::Trailer]), uint(u16(f, f.size() - 2)));
        const bool checkOk = xorCheck(f, 2, f.size() - 4) == quint8(f[f.size() - 3]);
        QVERIFY2(expert("Check byte wrong") == !checkOk, qPrintable(where));
        const bool wellFormed = isWellFormed(f.constData(), int(f.size()));
        QVERIFY2(expert("Tallyvue skips this record") == !wellFormed, qPrintable(where));

        const bool busData = quint8(f[4]) == TypeBusData && f.size() >= BusDataOverhead;
        QCOMPARE(row[Col::StartTick], busData ? QString::number(readU32(f, StartTickOffset)) : QString());
        QCOMPARE(row[Col::EndTick], busData ? QString::number(readU32(f, EndTickOffset)) : QString());
        QCOMPARE(row[Col::Direction], busData ? QString::number(quint8(f[DirectionOffset])) : QString());
        QCOMPARE(row[Col::Mode], busData ? QString::number(quint8(f[ModeOffset])) : QString());
        if (busData) {
            const QString name = BusModes::name(quint8(f[ModeOffset]));
            QCOMPARE(row[Col::ModeName], name.isEmpty() ? QString("unknown (%1)").arg(quint8(f[ModeOffset])) : name);
            QCOMPARE(bytesColumn(row[Col::Payload]), hex(payload(f)));
        }
        if (quint8(f[4]) == TypeBusData && !busData)
            QVERIFY2(expert("Bus-data frame too short"), qPrintable(where));
        QCOMPARE(row[Col::Version], quint8(f[4]) == TypeVersion ? firmwareVersion(f) : QString());

        if (!isMdbMessage(f)) {
            QVERIFY2(row[Col::MdbRecord].isEmpty(), qPrintable(where));
            continue;
        }
        const QByteArray data = MdbSim::dataBytes(payload(f));
        QVERIFY2(bytesColumn(row[Col::MdbRecord]).endsWith(hex(data)), qPrintable(where));
        if (!wellFormed) // Tallyvue reads past it: the monitor and the export never see it
            continue;
        roles.frame(f);
        QVERIFY2(message < exported.size() && message < roles.records.size(), qPrintable(where));
        QCOMPARE(bytesColumn(row[Col::MdbRecord]), hex(exported[message]));
        const LogRecord &r = roles.records[message];
        QCOMPARE(row[Col::MdbRole], QString::number(int(r.mdb.role)));
        QVERIFY2(expert("MDB checksum") == (hasChecksum(r.mdb.role) && r.has(LogRecord::ChecksumError)),
                 qPrintable(where));
        ++message;
    }
    QCOMPARE(message, int(exported.size()));

    // A second pass gives every frame what the first gave it, also when it
    // sees only the answers, without the commands they answer.
    QList<QStringList> answers;
    for (const QStringList &row : rows) {
        if (row[Col::MdbRole] != "0" && row[Col::MdbRole] != "1")
            answers << row;
    }
    const QStringList secondPass{"-2", "-R", "!(tallyvue.mdb.role == 0 || tallyvue.mdb.role == 1)", "-r", capture};
    QCOMPARE(fieldRows(secondPass, &problem), answers);
    QVERIFY2(cutBytes > 0 ? problem.contains("cut short") : problem.isEmpty(), qPrintable(problem));
}

void TestWireshark::mdbDissectorDecodesAsTheExport_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::newRow("MDB") << modeFrames(ModeMdb);
    QTest::newRow("odd MDB messages") << oddMdbFrames();
    QTest::newRow("wrong check bytes") << badCheckFrames();
}

// The mdb layer of each packet that has one.
QList<QJsonObject> TestWireshark::mdbLayers(const QStringList &arguments)
{
    const Tshark t = tshark(QStringList{"-n", "-T", "json", "--no-duplicate-keys"} + arguments);
    QList<QJsonObject> layers;
    if (!t.finished || t.exitCode != 0 || !t.err.isEmpty()) {
        qWarning("tshark %s: %s", qPrintable(arguments.join(' ')), qPrintable(t.err));
        return layers;
    }
    const QJsonArray packets = QJsonDocument::fromJson(t.out).array();
    for (const QJsonValue &packet : packets) {
        const QJsonObject l = packet["_source"]["layers"].toObject();
        if (l.contains("_ws.malformed") || l.contains("_ws.lua"))
            layers << QJsonObject{{"damaged", QJsonValue(l)}};
        else if (l.contains("mdb"))
            layers << l["mdb"].toObject();
    }
    return layers;
}

// Each MDB message handed to Wireshark's MDB dissector decodes as the same
// message of the export does.
void TestWireshark::mdbDissectorDecodesAsTheExport()
{
    if (!m_hasMdb) {
        if (qEnvironmentVariable("TALLYVUE_REQUIRE_MDB_DISSECTOR") == "1")
            QFAIL("this tshark has no MDB dissector");
        QSKIP("this tshark has no MDB dissector (Wireshark 4.2 and later have one; "
              "tests/wireshark/debian13.sh runs this part with Debian 13's)");
    }
    QFETCH(QList<QByteArray>, frames);
    const QString capture = writeCapture(QString("mdb-%1").arg(QTest::currentDataTag()), frames);
    QVERIFY(!capture.isEmpty());
    const QList<QByteArray> exported = exportRecords(capture);
    QVERIFY(!exported.isEmpty());
    const QString exportFile = QDir(m_dir).filePath(QFileInfo(capture).completeBaseName() + "-mdb.pcap");

    const QList<QJsonObject> fromExport = mdbLayers({"-r", exportFile});
    const QList<QJsonObject> fromCapture = mdbLayers({"-X", "lua_script:" + m_lua, "-r", capture});
    QCOMPARE(fromExport.size(), exported.size());
    QCOMPARE(fromCapture.size(), fromExport.size());
    for (int i = 0; i < fromExport.size(); ++i) {
        QVERIFY2(!fromExport[i].contains("damaged"), qPrintable(QString("export record %1").arg(i + 1)));
        QVERIFY2(fromCapture[i] == fromExport[i],
                 qPrintable(QString("MDB message %1: %2 from the capture, %3 from the export").arg(i + 1)
                                .arg(QString::fromUtf8(QJsonDocument(fromCapture[i]).toJson(QJsonDocument::Compact)),
                                     QString::fromUtf8(QJsonDocument(fromExport[i]).toJson(QJsonDocument::Compact)))));
    }
}

// Each record of the link's events shows its kind and the fields it holds;
// a heartbeat of the same frame type stays a heartbeat.
void TestWireshark::linkEventsDissected()
{
    const QString capture = writeCapture("link-events", linkEventFrames());
    QVERIFY(!capture.isEmpty());
    QStringList args{"-n", "-X", "lua_script:" + m_lua, "-T", "fields", "-E", "separator=/t", "-E", "occurrence=f"};
    for (const char *field : {"tallyvue.link.kind", "tallyvue.link.mode", "tallyvue.link.text", "tallyvue.link.count",
                              "tallyvue.link.length", "_ws.col.Info"})
        args << "-e" << field;
    const Tshark t = tshark(args + QStringList{"-r", capture});
    QVERIFY2(t.finished && t.exitCode == 0, qPrintable(t.err));
    const QList<QByteArray> lines = t.out.split('\n');
    const QList<LinkEvent> events = linkEventsOfEveryKind();
    QVERIFY(lines.size() > events.size() + 1);
    using K = LinkEvent::Kind;
    for (int i = 0; i < events.size(); ++i) {
        const LinkEvent &e = events[i];
        const QStringList row = QString::fromUtf8(lines[i]).split('\t');
        const QString where = QString("kind %1: %2").arg(int(e.kind)).arg(row.join(" / "));
        QVERIFY2(row.size() == 6, qPrintable(where));
        QCOMPARE(row[0], QString::number(int(e.kind)));
        const bool hasMode = e.kind == K::Connected || e.kind == K::PortBack || e.kind == K::ModeChange;
        QCOMPARE(row[1], hasMode ? QString::number(e.mode) : QString());
        const bool hasText = e.kind == K::Connected || e.kind == K::PortLost || e.kind == K::UpgradeStart
            || e.kind == K::UpgradeEnd;
        QCOMPARE(row[2], hasText ? e.text : QString());
        const bool hasCount = e.kind == K::FrameGivenUp || e.kind == K::Noise || e.kind == K::WatchdogReopen;
        QCOMPARE(row[3], hasCount ? QString::number(e.count) : QString());
        QCOMPARE(row[4], e.kind == K::BadFrame ? QString::number(e.length) : QString());
        QVERIFY2(row[5].startsWith("Link event: "), qPrintable(where));
    }
    const QStringList heartbeat = QString::fromUtf8(lines[events.size()]).split('\t');
    QCOMPARE(heartbeat.value(0), QString());
    QCOMPARE(heartbeat.value(5), QString("Heartbeat"));
}

QTEST_GUILESS_MAIN(TestWireshark)
#include "tst_wireshark.moc"
