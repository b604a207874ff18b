// ieBus monitor: bus-data frames in, exact lines out, with the checksum, the
// three display filters and the reading of addressing and first data byte.
#include "link/adapterframe.h"
#include "monitors/iebus.h"
#include "support/fakehost.h"

#include <QtTest>

namespace {
using Frames = QList<QByteArray>;
using Filter = MonitorHost::Filter;

// Four no-break-space entities, the indent that the expected readings have before each of their
// lines.
const QString nb4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");

// A frame carrying the message bytes as given (checksum included).
QByteArray rawMessage(quint32 start, quint32 end, const QByteArray &message)
{
    // Two zero bytes go in front of the message, so a frame with an empty message still has 20
    // bytes. The rows below that build 19-byte and 18-byte frames call AdapterFrame::busData
    // directly, because this helper cannot make a payload shorter than those two bytes.
    return AdapterFrame::busData(start, end, 0, 4, QByteArray::fromHex("0000") + message);
}

// A frame carrying the body with a correct checksum appended.
QByteArray good(quint32 start, quint32 end, const char *bodyHex)
{
    QByteArray message = QByteArray::fromHex(bodyHex);
    // The quint8 sum wraps, which makes the checksum the byte sum modulo 256. For 00 08 00 09 01
    // 00 01 C8 it is 0x13 + 0xC8 = 0xDB, the last byte that the interpret-off row below writes out
    // by hand.
    quint8 sum = 0;
    for (char c : message)
        sum += quint8(c);
    message.append(char(sum));
    return rawMessage(start, end, message);
}

// A body from 0x<master> to 0x<slave> with the broadcast flag and data byte.
QByteArray exchange(quint32 start, quint32 end, int master, int slave, quint8 flag = 1,
                    quint8 data = 0x00)
{
    // The body is eight bytes: flag, master high and low, slave high and low, two zeros, data.
    // Casting to char keeps the low byte, so master 0x901, slave 0x800, flag 1 and data 0xC0 give
    // 01 09 01 08 00 00 00 C0.
    const QByteArray body = QByteArray(1, char(flag)) + char(master >> 8) + char(master)
        + char(slave >> 8) + char(slave) + QByteArray::fromHex("0000") + char(data);
    // The helper takes hex text, so the body is turned to hex and back. The temporary behind
    // constData lives until the call returns.
    return good(start, end, body.toHex().constData());
}

QString line(const char *color, const char *gap, const char *hex)
{
    // The gap is passed as text, already padded to at least four digits, so that each row spells
    // out exactly what must be printed.
    return QStringLiteral("<span style='color: %1;'>%2 : %3</span>").arg(color, gap, hex);
}
QString read(const char *color, const char *gap, const char *hex, const QString &reading)
{
    return QStringLiteral("<span style='color: %1;'>%2 : %3<br>%4</span>")
        .arg(color, gap, hex, reading);
}
QString broadcast(const char *name = nullptr)
{
    // With no name the reading is the addressing alone, without a trailing break. That is what a
    // data byte with no name, or a body with no data byte, must give.
    return nb4 + "broadcast" + (name ? "<br>" + nb4 + name : QString());
}
QString individual(const char *name = nullptr)
{
    return nb4 + "individual" + (name ? "<br>" + nb4 + name : QString());
}

Filter filterNamed(const QString &name)
{
    // QMap::value returns the enum's zero value for a key it lacks, without any failure, so the
    // "unchecked" column has to use exactly these three spellings.
    static const QMap<QString, Filter> names{
        {"Button", Filter::Button}, {"Remote", Filter::Remote}, {"Amount", Filter::Amount}};
    return names.value(name);
}
}

class TestIebus : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void readings_data();
    void readings();
    void colourKeptWhileInterpretOff();
    void filtersApplyFromTheNextMessage();
};

void TestIebus::lines_data()
{
    // The values streamed into each row below must follow the order of these columns.
    QTest::addColumn<Frames>("frames");
    QTest::addColumn<QStringList>("unchecked"); // filter boxes left unchecked
    QTest::addColumn<bool>("interpret");
    QTest::addColumn<QStringList>("lines");
    const QStringList none;
    const QStringList all{"Button", "Remote", "Amount"};

    // The second frame starts at 100 and the first ended at 88, hence the gap 0012. The checksum
    // byte is left out of a good line. Data byte 00 has no name, C8 has one.
    QTest::newRow("broadcast 0x800 to 0x901, Display request control")
        << Frames{good(0, 88, "0008000901000100"), good(100, 110, "00080009010001c8")} << none
        << true
        << QStringList{read("black", "0000", "00 08 00 09 01 00 01 00", broadcast()),
                       read("black", "0012", "00 08 00 09 01 00 01 C8",
                            broadcast("Display request control"))};
    // The checksum DB is written by hand here instead of coming from good(), so the row also holds
    // the sum rule against a fixed value. The gap counts from a lastTickEnd of 0 in a new monitor.
    QTest::newRow("the same with interpret off")
        << Frames{rawMessage(12, 20, QByteArray::fromHex("00080009010001c8db"))} << none << false
        << QStringList{line("black", "0012", "00 08 00 09 01 00 01 C8")};
    // The non-zero flag makes it individual, and 0xC0 is looked up among the names for that
    // addressing.
    QTest::newRow("master other than 0x800 is green")
        << Frames{exchange(5, 6, 0x901, 0x800, 1, 0xC0)} << none << true
        << QStringList{read("green", "0005", "01 09 01 08 00 00 00 C0",
                            individual("Segment display data setting"))};
    QTest::newRow("unnamed data byte reads only the addressing")
        << Frames{exchange(5, 6, 0x800, 0x123, 0, 0x77)} << none << true
        << QStringList{read("black", "0005", "00 08 00 01 23 00 00 77", broadcast())};

    // Bad or short messages: red, all bytes, never filtered, lastTickEnd moves.
    QTest::newRow("bad checksum shows all bytes")
        << Frames{rawMessage(30, 40, QByteArray::fromHex("00080009010001c8dc"))} << none << true
        << QStringList{line("red", "0030", "00 08 00 09 01 00 01 C8 DC")};
    // The first message runs from 0x800 to 0x901, a pair that the cleared Remote filter would drop
    // if the checksum were right. Its end, 40, then counts for the next gap: 45 - 40 = 5.
    QTest::newRow("bad checksum is never filtered and moves lastTickEnd")
        << Frames{rawMessage(30, 40, QByteArray::fromHex("00080009010001c800")),
                  exchange(45, 50, 0x123, 0x456)}
        << all << true
        << QStringList{line("red", "0030", "00 08 00 09 01 00 01 C8 00"),
                       read("green", "0005", "01 01 23 04 56 00 00 00", individual())};
    // The sum over an empty body is 0 and equals this single byte, yet the line must be red: a
    // message needs at least one body byte besides its checksum.
    QTest::newRow("one-byte message")
        << Frames{rawMessage(3, 4, QByteArray::fromHex("00"))} << none << true
        << QStringList{line("red", "0003", "00")};
    QTest::newRow("empty message (20-byte frame)")
        << Frames{rawMessage(3, 4, QByteArray())} << none << true
        << QStringList{line("red", "0003", "")};
    // Only one of the two bytes in front of the message is there. It must not be taken for message
    // data, so aa does not appear in the line.
    QTest::newRow("19-byte frame holds no message")
        << Frames{AdapterFrame::busData(3, 4, 0, 4, QByteArray::fromHex("aa"))} << none << true
        << QStringList{line("red", "0003", "")};
    // Even without a payload the frame's end tick is used: the next message starts at 10, one
    // after 9.
    QTest::newRow("18-byte frame holds no message")
        << Frames{AdapterFrame::busData(3, 9, 0, 4, QByteArray()), exchange(10, 11, 0x1, 0x2)}
        << none << true
        << QStringList{line("red", "0003", ""),
                       read("green", "0001", "01 00 01 00 02 00 00 00", individual())};

    // Filters, both directions, with their boundaries.
    QTest::newRow("Remote unchecked drops 0x800<->0x901, shows 0x901->0x932")
        << Frames{exchange(1, 2, 0x800, 0x901), exchange(3, 4, 0x901, 0x800),
                  exchange(5, 6, 0x901, 0x932)}
        << QStringList{"Remote"} << false << QStringList{line("black", "0005", "01 09 01 09 32 00 00 00")};
    // Both dropped messages leave lastTickEnd at 0, so the third shows 5 and not 5 - 4 = 1. Its
    // slave 0x933 lies just past the filtered address.
    QTest::newRow("Amount unchecked drops 0x800<->0x932")
        << Frames{exchange(1, 2, 0x800, 0x932), exchange(3, 4, 0x932, 0x800),
                  exchange(5, 6, 0x800, 0x933)}
        << QStringList{"Amount"} << false << QStringList{line("black", "0005", "01 08 00 09 33 00 00 00")};
    // The range 0x880 to 0x8BF is inclusive and holds for either side of the exchange. The first
    // line shown counts from 0 because four messages before it were dropped, the second from 10.
    // Master 0x8C0 would be green if read, but with interpret off the colour stays at its starting
    // black.
    QTest::newRow("Button unchecked drops 0x880 and 0x8BF, shows 0x87F and 0x8C0")
        << Frames{exchange(1, 2, 0x800, 0x880), exchange(3, 4, 0x800, 0x8BF),
                  exchange(5, 6, 0x880, 0x800), exchange(7, 8, 0x8BF, 0x800),
                  exchange(9, 10, 0x800, 0x87F), exchange(11, 12, 0x8C0, 0x800)}
        << QStringList{"Button"} << false
        << QStringList{line("black", "0009", "01 08 00 08 7F 00 00 00"),
                       line("black", "0001", "01 08 C0 08 00 00 00 00")};
    // Shown messages do move lastTickEnd, so each gap is 1: 1 - 0, 3 - 2 and 5 - 4.
    QTest::newRow("checked boxes let their exchanges through")
        << Frames{exchange(1, 2, 0x800, 0x901), exchange(3, 4, 0x932, 0x800),
                  exchange(5, 6, 0x800, 0x8A0)}
        << none << false
        << QStringList{line("black", "0001", "01 08 00 09 01 00 00 00"),
                       line("black", "0001", "01 09 32 08 00 00 00 00"),
                       line("black", "0001", "01 08 00 08 A0 00 00 00")};
    // The third message counts from 100, the end of the last one shown: 110 - 100 = 10. Had the
    // dropped one set 300, the unsigned difference would wrap to 4294967106.
    QTest::newRow("a dropped message keeps lastTickEnd")
        << Frames{exchange(0, 100, 0x800, 0x123), exchange(200, 300, 0x800, 0x901),
                  exchange(110, 120, 0x800, 0x124)}
        << QStringList{"Remote"} << false
        << QStringList{line("black", "0000", "01 08 00 01 23 00 00 00"),
                       line("black", "0010", "01 08 00 01 24 00 00 00")};

    // Short bodies: an incomplete address matches no filter and no unit; no data byte, no reading.
    QTest::newRow("3-byte body: slave incomplete, no filter")
        << Frames{good(1, 2, "000800")} << all << true
        << QStringList{read("black", "0001", "00 08 00", broadcast())};
    // If the missing low byte were read as 00, the slave would be 0x800 and the pair 0x890 to
    // 0x800 would be dropped by the Button filter. The master is complete and not 0x800, hence
    // green.
    QTest::newRow("4-byte body: 0x890 to incomplete 0x08.. is not a button exchange")
        << Frames{good(1, 2, "01089008")} << all << true
        << QStringList{read("green", "0001", "01 08 90 08", individual())};
    QTest::newRow("1-byte body: no master, green")
        << Frames{good(1, 2, "00")} << all << true
        << QStringList{read("green", "0001", "00", broadcast())};
    // The data byte is the eighth of the body, so seven bytes give the addressing only.
    QTest::newRow("7-byte body: no data byte")
        << Frames{good(1, 2, "00080009010001")} << none << true
        << QStringList{read("black", "0001", "00 08 00 09 01 00 01", broadcast())};

    // Ticks are unsigned 32-bit values: 999 - 1000 gives 4294967295, printed in full. The second
    // message is a single byte, so it is red even with interpret off.
    QTest::newRow("startTick one below lastTickEnd wraps")
        << Frames{exchange(0, 1000, 0x1, 0x2), rawMessage(999, 1000, QByteArray::fromHex("01"))}
        << none << false
        << QStringList{line("black", "0000", "01 00 01 00 02 00 00 00"),
                       line("red", "4294967295", "01")};
    // Four digits are a minimum width, not a limit. The message 01 01 is the shortest good one:
    // body 01 and checksum 01.
    QTest::newRow("five-digit gap in full")
        << Frames{rawMessage(54321, 54322, QByteArray::fromHex("0101"))} << none << false
        << QStringList{line("black", "54321", "01")};
}

void TestIebus::lines()
{
    QFETCH(Frames, frames);
    QFETCH(QStringList, unchecked);
    QFETCH(bool, interpret);
    QFETCH(QStringList, lines);
    // Each row gets a new host and monitor, so lastTickEnd and the colour never carry over from
    // another row.
    FakeHost host;
    host.config.interpret = interpret;
    // The filters are cleared before setConfig hands the configuration to the monitor, so they
    // hold from the first frame on.
    for (const QString &name : unchecked)
        host.clearFilter(filterNamed(name));
    Iebus iebus(nullptr, &host);
    iebus.setConfig(host.config);
    for (const QByteArray &f : frames)
        iebus.packageProcess(f);
    // Comparing the whole list also catches a message that should have been dropped and one that
    // is missing.
    QCOMPARE(host.lines, lines);
}

void TestIebus::readings_data()
{
    QTest::addColumn<quint8>("flag");
    QTest::addColumn<quint8>("data");
    QTest::addColumn<QString>("reading");

    QTest::newRow("broadcast 0x01") << quint8(0) << quint8(0x01) << broadcast("Serial number registration started");
    QTest::newRow("broadcast 0x10") << quint8(0) << quint8(0x10) << broadcast("Serial number registration canceled");
    QTest::newRow("broadcast 0x50") << quint8(0) << quint8(0x50) << broadcast("LED simultaneous ON/OFF indication");
    QTest::newRow("broadcast 0xC8") << quint8(0) << quint8(0xC8) << broadcast("Display request control");
    QTest::newRow("broadcast 0xC9") << quint8(0) << quint8(0xC9) << broadcast("Batch display request control");
    QTest::newRow("broadcast 0xCB") << quint8(0) << quint8(0xCB) << broadcast("Hot and cold batch display control");
    // The names depend on the addressing as well as the byte: 0xC1 has none in a broadcast but is
    // named when individual, and 0xC8 is the other way round.
    QTest::newRow("broadcast 0xC1 is unnamed") << quint8(0) << quint8(0xC1) << broadcast();
    QTest::newRow("individual 0x81") << quint8(1) << quint8(0x81) << individual("Serial number registration requirement");
    // Flags 0x7F and 0xFF stand beside 1 to show that a flag need not be exactly 1 to mean
    // individual.
    QTest::newRow("individual 0xC0") << quint8(0x7F) << quint8(0xC0) << individual("Segment display data setting");
    QTest::newRow("individual 0xC1") << quint8(0xFF) << quint8(0xC1) << individual("Display request control");
    QTest::newRow("individual 0xC8 is unnamed") << quint8(1) << quint8(0xC8) << individual();
}

void TestIebus::readings()
{
    QFETCH(quint8, flag);
    QFETCH(quint8, data);
    QFETCH(QString, reading);
    FakeHost host;
    Iebus iebus(nullptr, &host);
    // interpretor takes the body without a checksum. The six fixed bytes give master 0x800 and
    // slave 0x901 and put the data byte in eighth place.
    const QByteArray body = QByteArray(1, char(flag)) + QByteArray::fromHex("080009010000") + char(data);
    // No setConfig has been called yet, so a newly built monitor must already interpret.
    QCOMPARE(iebus.interpretor(body), reading);
    QCOMPARE(iebus.lineColor, LineColour::Black);
    host.config.interpret = false;
    iebus.setConfig(host.config);
    // With interpret off the same body must give an empty reading.
    QCOMPARE(iebus.interpretor(body), QString());
}

void TestIebus::colourKeptWhileInterpretOff()
{
    FakeHost host;
    Iebus iebus(nullptr, &host);
    const auto interpret = [&](bool on) {
        host.config.interpret = on;
        iebus.setConfig(host.config);
    };
    // Master 0x123 sets the colour to green, and the two uninterpreted messages that follow keep
    // it although their master is 0x800.
    iebus.packageProcess(exchange(0, 0, 0x123, 0x800));
    interpret(false);
    iebus.packageProcess(exchange(1, 1, 0x800, 0x123)); // would be black if read
    iebus.packageProcess(exchange(2, 2, 0x800, 0x124));
    interpret(true);
    iebus.packageProcess(exchange(3, 3, 0x800, 0x125));
    interpret(false);
    // The opposite case: 0x456 would be green if read, but black remains from the message before
    // it.
    iebus.packageProcess(exchange(4, 4, 0x456, 0x126));
    QCOMPARE(host.lines,
             (QStringList{read("green", "0000", "01 01 23 08 00 00 00 00", individual()),
                          line("green", "0001", "01 08 00 01 23 00 00 00"),
                          line("green", "0001", "01 08 00 01 24 00 00 00"),
                          read("black", "0001", "01 08 00 01 25 00 00 00", individual()),
                          line("black", "0001", "01 04 56 01 26 00 00 00")}));
}

void TestIebus::filtersApplyFromTheNextMessage()
{
    FakeHost host;
    host.config.interpret = false;
    Iebus iebus(nullptr, &host);
    iebus.setConfig(host.config);
    iebus.packageProcess(exchange(0, 10, 0x800, 0x901));
    host.clearFilter(Filter::Remote);
    iebus.setConfig(host.config);
    // Dropped, so lastTickEnd stays at 10 and the last message shows 40 - 10 = 30. That gap proves
    // the drop as much as the missing line does.
    iebus.packageProcess(exchange(20, 30, 0x800, 0x901));
    host.checkFilter(Filter::Remote);
    iebus.setConfig(host.config);
    iebus.packageProcess(exchange(40, 50, 0x901, 0x800));
    QCOMPARE(host.lines, (QStringList{line("black", "0000", "01 08 00 09 01 00 00 00"),
                                      line("black", "0030", "01 09 01 08 00 00 00 00")}));
}

QTEST_GUILESS_MAIN(TestIebus)
#include "tst_iebus.moc"
