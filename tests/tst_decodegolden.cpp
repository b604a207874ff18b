// Whole runs of traffic through the receiver and the decoding session give
// exactly the lines recorded in tests/data/decode: for every bus mode two of
// the simulated box's cycles, cut from a byte stream in odd chunks; MDB and
// ieBus also with every filter cleared, with interpretation off ("quiet")
// and on ("filtered").
//
// <mode>.frames holds one bus-data frame per line ("start end direction
// payload-hex"); <mode>[.<variant>].lines holds the lines, one per line.
// TALLYVUE_UPDATE_GOLDEN=1 rewrites the .lines files from the current
// decoders (and takes a missing .frames file from the simulator) for review
// in the diff.
#include "link/adapterframe.h"
#include "link/framereceiver.h"
#include "session/decodesession.h"
#include "sim/simmodes.h"
#include "support/fakehost.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
using Filter = MonitorHost::Filter;

constexpr int ChunkSize = 61; // cuts the frames at ever different offsets

bool updating() { return qEnvironmentVariableIntValue("TALLYVUE_UPDATE_GOLDEN") != 0; }

QString dataPath(const QString &name)
{
    return QDir(qEnvironmentVariable("TALLYVUE_TEST_DATA")).filePath(QStringLiteral("decode/") + name);
}

QByteArray frameLine(const QByteArray &frame)
{
    return QByteArray::number(AdapterFrame::readU32(frame, AdapterFrame::StartTickOffset)) + ' '
        + QByteArray::number(AdapterFrame::readU32(frame, AdapterFrame::EndTickOffset)) + ' '
        + QByteArray::number(quint8(frame[AdapterFrame::DirectionOffset])) + ' '
        + AdapterFrame::payload(frame).toHex();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The recorded traffic of the mode as the box would send it, one byte stream.
QByteArray recordedStream(int mode, const QString &path)
{
    QFile file(path);
    if (!file.exists() && updating()) {
        QByteArray text;
        for (const QByteArray &frame : SimModes::cycleFrames(mode, 2))
            text += frameLine(frame) + '\n';
        writeFile(path, text);
    }
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray stream;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4)
            stream += AdapterFrame::busData(f[0].toUInt(), f[1].toUInt(), quint8(f[2].toUInt()),
                                            quint8(mode), QByteArray::fromHex(f[3]));
    }
    return stream;
}

void clearEveryFilter(FakeHost &host)
{
    for (Filter f : {Filter::Poll, Filter::Coin, Filter::Bill, Filter::Card, Filter::Remote,
                     Filter::Amount, Filter::Button})
        host.clearFilter(f);
}

// The hex head of a line: what stands between " : " and the reading.
QString headOf(const QString &line)
{
    const qsizetype from = line.indexOf(QLatin1String(" : "));
    const qsizetype to = line.indexOf(QLatin1String("<br>"));
    return line.mid(from + 3, (to < 0 ? line.indexOf(QLatin1String("</span>")) : to) - from - 3);
}

QStringList decode(int mode, const QByteArray &stream, FakeHost &host)
{
    DecodeSession session(&host);
    SessionConfig config = host.config;
    config.mode = mode;
    session.setConfig(config);
    FrameReceiver receiver;
    for (qsizetype pos = 0; pos < stream.size(); pos += ChunkSize) {
        for (const QByteArray &frame : receiver.feed(stream.mid(pos, ChunkSize)))
            session.busData(frame);
    }
    return host.lines;
}
}

class TestDecodeGolden : public QObject
{
    Q_OBJECT
private slots:
    void linesAsRecorded_data();
    void linesAsRecorded();
    void hiddenPollsKeepTheirRepliesReadings();
};

void TestDecodeGolden::linesAsRecorded_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("variant"); // "", "quiet" or "filtered"
    for (int mode = 0; mode < SimModes::ModeCount; ++mode) {
        const QByteArray name = SimModes::name(mode).toLatin1();
        QTest::newRow(name.constData()) << mode << QString();
        if (mode == DecodeSession::ModeMdb || mode == DecodeSession::ModeIss) {
            for (const char *variant : {"quiet", "filtered"})
                QTest::newRow((name + ' ' + variant).constData()) << mode << QString::fromLatin1(variant);
        }
    }
}

void TestDecodeGolden::linesAsRecorded()
{
    QFETCH(int, mode);
    QFETCH(QString, variant);
    const QString name = SimModes::name(mode).toLower();
    const QByteArray stream = recordedStream(mode, dataPath(name + QStringLiteral(".frames")));
    QVERIFY2(!stream.isEmpty(), "no recorded frames");

    FakeHost host;
    if (!variant.isEmpty()) {
        host.config.interpret = variant != QLatin1String("quiet");
        clearEveryFilter(host);
    }
    const QStringList lines = decode(mode, stream, host);
    const QString linesPath =
        dataPath(name + (variant.isEmpty() ? QString() : QLatin1Char('.') + variant) + QStringLiteral(".lines"));
    if (updating())
        QVERIFY(writeFile(linesPath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));

    QFile file(linesPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(linesPath));
    QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(expected.takeLast(), QString()); // the file ends in a line break
    for (qsizetype i = 0; i < qMin(lines.size(), expected.size()); ++i)
        QVERIFY2(lines[i] == expected[i], qPrintable(QStringLiteral("line %1:\n  got      %2\n  expected %3")
                                                          .arg(i + 1).arg(lines[i], expected[i])));
    QCOMPARE(lines.size(), expected.size());
}

// With Poll cleared the POLLs and their ACKs leave the log, and nothing else
// changes: every other line, the readings of the POLLs' replies (coins
// deposited, bills stacked, vends denied) and their colours among them, is
// the line shown with Poll checked.
void TestDecodeGolden::hiddenPollsKeepTheirRepliesReadings()
{
    const QByteArray stream = recordedStream(DecodeSession::ModeMdb, dataPath(QStringLiteral("mdb.frames")));
    FakeHost shown;
    const QStringList all = decode(DecodeSession::ModeMdb, stream, shown);
    FakeHost hiding;
    hiding.clearFilter(Filter::Poll);
    const QStringList kept = decode(DecodeSession::ModeMdb, stream, hiding);
    // The filter goes by the bytes: a peripheral's JUST RESET (0B 0B) goes too.
    const QStringList polls = {"0B 0B", "12 12", "33 33", "62 62"};
    qsizetype k = 0;
    bool afterPoll = false;
    int hidden = 0;
    for (const QString &line : all) {
        const QString head = headOf(line).mid(4); // without the direction
        if (k < kept.size() && kept[k] == line && !polls.contains(head)) {
            ++k;
            afterPoll = false;
            continue;
        }
        const bool poll = polls.contains(head);
        QVERIFY2(poll || (afterPoll && head == QLatin1String("00")), qPrintable(line));
        afterPoll = poll;
        ++hidden;
    }
    QCOMPARE(k, kept.size());
    QVERIFY(hidden > 0);
    int readings = 0;
    for (const QString &line : kept) {
        if (line.contains(QLatin1String("Coin Deposited")) || line.contains(QLatin1String("BILL STACKED"))
            || line.contains(QLatin1String("VEND DENIED")))
            ++readings;
    }
    QVERIFY(readings > 0);
}

QTEST_GUILESS_MAIN(TestDecodeGolden)
#include "tst_decodegolden.moc"
