/*
 * Drives the MDB message decoder with hand-built bus frames and compares what it hands to the host
 * with expected log lines. MdbBus turns gaps and hex text into frames, run() passes them in order
 * to a fresh MDB, and FakeHost collects the HTML lines. MDB remembers the last end tick, command,
 * sub-command and colour from one frame to the next, so the order of frames in a row is part of
 * what it tests. Routing rows take their expected reading straight from the device decoders, while
 * the last tests look at MDB's own members and at the fields of each record.
 */
#include "link/hexstring.h"
#include "mdb/bill.h"
#include "mdb/card.h"
#include "mdb/coin.h"
#include "mdb/mdb.h"
#include "base/recordtext.h"
#include "support/decoderrun.h"
#include "support/fakehost.h"
#include "support/mdbbus.h"

#include <QRegularExpression>
#include <QtTest>

// Marker expected in front of a reading when the checksum does not match. It is a macro so that it
// joins with I4 and other literals at compile time, and it also works with + before a QString.
#define FCC "<span style='color: red;'>FCC err </span>"

using Filter = MonitorHost::Filter;

namespace {

// Packs filters into an int so that a test row can carry them in one column: bit int(f) stands for
// filter f. An empty list gives 0, which clears nothing.
int mask(std::initializer_list<Filter> filters)
{
    int m = 0;
    for (Filter f : filters)
        m |= 1 << int(f);
    return m;
}

// Clears the filters whose bit is set in the mask and leaves the others as FakeHost starts them. A
// filter missing from this loop's list would be ignored even with its bit set, so the list has to
// grow with the enum values that rows use.
void applyMask(FakeHost &host, int cleared)
{
    for (Filter f : {Filter::Poll, Filter::Coin, Filter::Bill, Filter::Card}) {
        if (cleared & (1 << int(f)))
            host.clearFilter(f);
    }
}

// Builds a new host and MDB for each call, so no tick, command or colour leaks from one row to the
// next. Filters and configuration are in place before the first frame, and the lines come back in
// the order they were logged.
QStringList run(const QByteArrayList &frames, bool interpret = true, int cleared = 0)
{
    FakeHost host;
    host.config.interpret = interpret;
    applyMask(host, cleared);
    MDB mdb(&host);
    mdb.setConfig(host.config);
    for (const QByteArray &f : frames)
        mdb.packageProcess(f);
    return host.lines;
}

// The line as the log shows it, for rows whose reading comes from another
// device's decoder: with a reading "<span ...>gap : dir hex<br>indent reading</span>",
// without one "<span ...>gap : dir hex</span>".
QString line(const char *colour, const char *gap, const char *dir, const QByteArray &data,
             const QString &reading)
{
    // The values go in through a single arg() call. The reading is added later with + instead, so
    // percent signs in device text are not taken for placeholders.
    const QString head = QStringLiteral("<span style='color: %1;'>%2 : %3 %4")
                             .arg(QLatin1String(colour), QLatin1String(gap), QLatin1String(dir),
                                  QString::fromLatin1(data.toHex(' ').toUpper()));
    // An empty reading means no line break and no indent either, which is what undecoded messages
    // and runs with interpretation off produce.
    if (reading.isEmpty())
        return head + QStringLiteral("</span>");
    return head + QStringLiteral("<br>" I4) + reading + QStringLiteral("</span>");
}

// The pointer refers to the array's own storage, so it holds only while that array lives
// unchanged. Callers use it within the statement that adds the row.
const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The hex part of each line: what was shown, whatever its reading.
QStringList shownHex(const QStringList &lines)
{
    // The character class stops at the '<' of either <br> or </span>, so the reading is never
    // captured. A line that does not match adds an empty string, which keeps the number of entries
    // equal to the number of lines.
    static const QRegularExpression hexPart(QStringLiteral(" : [MS]-> ([0-9A-F ]*)"));
    QStringList shown;
    for (const QString &l : lines)
        shown.append(hexPart.match(l).captured(1));
    return shown;
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name with _data
// added to fill its rows. Renaming one of a pair without the other leaves the test without its
// data. The last two slots stand alone.
class TestMdb : public QObject
{
    Q_OBJECT
private slots:
    void hexString_data();
    void hexString();
    void lines_data();
    void lines();
    void routing_data();
    void routing();
    void filters_data();
    void filters();
    void gap_data();
    void gap();
    void interpretOffKeepsState();
    void fieldsAreEachMessagesOwn();
};

// The rows fix the format: two upper-case digits per byte, one space between bytes and none at the
// end. 07 checks the leading zero; 80 and FF check bytes that are negative where char is signed.
void TestMdb::hexString_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("0B A5") << MdbBus::hex("0BA5") << QStringLiteral("0B A5");
    QTest::newRow("one byte") << MdbBus::hex("07") << QStringLiteral("07");
    QTest::newRow("00 FF 7F 80") << MdbBus::hex("00FF7F80") << QStringLiteral("00 FF 7F 80");
}

void TestMdb::hexString()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(hexStringGenerate(input), expected);
}

// Each row gives the full log for a sequence of frames. "cleared" is a mask() value naming the
// filters to switch off, with 0 leaving everything shown.
void TestMdb::lines_data()
{
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<bool>("interpret");
    QTest::addColumn<int>("cleared");
    QTest::addColumn<QStringList>("expected");

    // The second frame is written out byte by byte so that the framing is checked without MdbBus's
    // help. Its start tick 00 00 00 64 is 100 and the first message ended at 88, giving the gap
    // 0012. In the payload 0B 01 0B 00 each data byte is followed by its mode flag, so only 0B 0B
    // is shown. The first gap counts from tick 0, and 80 is late enough to turn the ACK red.
    QTest::newRow("one message end to end")
        << MdbBus()
               .at(80, 88, 0, "00 00")
               .frame(MdbBus::hex("A5 5A 00 16 02 00 00 00 64 00 00 00 66 00 00 0B 01 0B 00 17 0D 0A"))
               .frames
        << true << 0
        << QStringList{"<span style='color: red;'>0080 : M-> 00<br>" I4 "VMC ACK</span>",
                       "<span style='color: green;'>0012 : M-> 0B 0B<br>" I4 "POLL</span>"};

    QTest::newRow("POLL interpretation off")
        << MdbBus().vmc(12, "0B 0B").frames << false << 0
        << QStringList{"<span style='color: green;'>0012 : M-> 0B 0B</span>"};

    // The byte after 0B should be the sum 0B, so 0C is an error. The error only adds a prefix: the
    // command is still named and keeps its device colour.
    QTest::newRow("POLL checksum error")
        << MdbBus().vmc(12, "0B 0C").frames << true << 0
        << QStringList{"<span style='color: green;'>0012 : M-> 0B 0C<br>" I4 FCC "POLL</span>"};

    // With a single byte there is no checksum to match, so the error prefix appears, yet the byte
    // is still recognised as a command.
    QTest::newRow("one-byte command")
        << MdbBus().vmc(3, "33").frames << true << 0
        << QStringList{"<span style='color: blue;'>0003 : M-> 33<br>" I4 FCC "POLL</span>"};

    // This row and the next pin the limit for a timely answer: a gap of 5 keeps the device colour
    // and 6 turns the line red.
    QTest::newRow("Peripheral ACK gap 5")
        << MdbBus().vmc(3, "0B 0B").reply(5, "00").frames << true << 0
        << QStringList{"<span style='color: green;'>0003 : M-> 0B 0B<br>" I4 "POLL</span>",
                       "<span style='color: green;'>0005 : S-> 00<br>" I4 "Peripheral ACK</span>"};

    QTest::newRow("Peripheral ACK gap 6 is late")
        << MdbBus().vmc(3, "0B 0B").reply(6, "00").frames << true << 0
        << QStringList{"<span style='color: green;'>0003 : M-> 0B 0B<br>" I4 "POLL</span>",
                       "<span style='color: red;'>0006 : S-> 00<br>" I4 "Peripheral ACK</span>"};

    // The gap is compared as a signed number, so -7 is below the limit and not late. The sign
    // takes one of the four places, hence -007.
    QTest::newRow("Peripheral ACK negative gap")
        << MdbBus().vmc(30, "0B 0B").reply(-7, "00").frames << true << 0
        << QStringList{"<span style='color: green;'>0030 : M-> 0B 0B<br>" I4 "POLL</span>",
                       "<span style='color: green;'>-007 : S-> 00<br>" I4 "Peripheral ACK</span>"};

    // A single reply byte other than 00 gets no reading, and the lateness rule does not touch it:
    // the line stays blue at a gap of 9.
    QTest::newRow("other single byte with mode bit")
        << MdbBus().vmc(3, "30 30").reply(9, "FF").frames << true << 0
        << QStringList{"<span style='color: blue;'>0003 : M-> 30 30<br>" I4 "RESET</span>",
                       "<span style='color: blue;'>0009 : S-> FF</span>"};

    // None of these bytes carries the mode bit, so they are read as the master's answers and not
    // as commands. The limit of 5 applies to them too, as the next row shows with 6.
    QTest::newRow("VMC ACK RET NAK")
        << MdbBus().vmc(3, "0B 0B").ack(2, "00").ack(5, "AA").ack(1, "FF").frames << true << 0
        << QStringList{"<span style='color: green;'>0003 : M-> 0B 0B<br>" I4 "POLL</span>",
                       "<span style='color: green;'>0002 : M-> 00<br>" I4 "VMC ACK</span>",
                       "<span style='color: green;'>0005 : M-> AA<br>" I4 "VMC RET</span>",
                       "<span style='color: green;'>0001 : M-> FF<br>" I4 "VMC NAK</span>"};

    QTest::newRow("late VMC ACK")
        << MdbBus().vmc(3, "0B 0B").ack(6, "00").frames << true << 0
        << QStringList{"<span style='color: green;'>0003 : M-> 0B 0B<br>" I4 "POLL</span>",
                       "<span style='color: red;'>0006 : M-> 00<br>" I4 "VMC ACK</span>"};

    // Without the mode bit only the single bytes 00, AA and FF have a meaning. Two bytes are
    // unknown even when the first is 00, and the text names just that first byte. The lines are
    // red although the gap of 2 is in time.
    QTest::newRow("unknow data")
        << MdbBus().vmc(3, "0B 0B").ack(2, "00 00").ack(2, "5A").frames << true << 0
        << QStringList{"<span style='color: green;'>0003 : M-> 0B 0B<br>" I4 "POLL</span>",
                       "<span style='color: red;'>0002 : M-> 00 00<br>" I4 "unknow data 0x00</span>",
                       "<span style='color: red;'>0002 : M-> 5A<br>" I4 "unknow data 0x5a</span>"};

    {
        // A reply of the form that follows 09 SETUP. The unknown command 40 comes in between and
        // replaces SETUP as the command being answered, so the reply stays without a reading and
        // keeps the red colour.
        const QByteArray setupReply =
            MdbBus::summed("03 00 01 05 02 00 03 01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
        QTest::newRow("unknow command leaves the next response undecoded")
            << MdbBus().vmc(3, "09 09").vmc(3, "40 40").reply(2, setupReply).frames << true << 0
            << QStringList{"<span style='color: green;'>0003 : M-> 09 09<br>" I4 "SETUP</span>",
                           "<span style='color: red;'>0003 : M-> 40 40<br>" I4 "unknow command 0x40</span>",
                           line("red", "0002", "S->", setupReply, QString())};
    }

    // The unknown sub-command makes red the current colour. The reply and the ACK inherit it
    // although both come within the limit, and the next known command sets the colour again.
    QTest::newRow("red carried to the next lines")
        << MdbBus().vmc(3, "0F 02 11").reply(2, "00 00").ack(2, "00").vmc(3, "0B 0B").frames << true
        << 0
        << QStringList{"<span style='color: red;'>0003 : M-> 0F 02 11<br>" I4
                       "EXPANSION / unknow subcommand 0x02</span>",
                       "<span style='color: red;'>0002 : S-> 00 00</span>",
                       "<span style='color: red;'>0002 : M-> 00<br>" I4 "VMC ACK</span>",
                       "<span style='color: green;'>0003 : M-> 0B 0B<br>" I4 "POLL</span>"};

    // Filtering affects only what is shown: the hidden POLL still becomes the active command. The
    // reply 03 00 03 is therefore read as POLL status; interpretOffKeepsState() sends the same
    // bytes directly after 0F 05 and gets a diagnostic status.
    QTest::newRow("response after a hidden POLL read against that POLL")
        << MdbBus().vmc(3, "0F 05 14").vmc(4, "0B 0B").reply(2, "03 00 03").frames << true
        << mask({Filter::Poll})
        << QStringList{"<span style='color: green;'>0003 : M-> 0F 05 14<br>" I4
                       "EXPANSION / SEND DIAGNOSTIC STATUS</span>",
                       "<span style='color: green;'>0002 : S-> 03 00 03<br>" I4
                       "Changer POLL Status<br>" I4
                       "No Credit (coin validated but did not reach the credit point)<br>" I4
                       "Unknown Status: 0x00</span>"};

    QTest::newRow("response after a hidden POLL takes that POLL's colour")
        << MdbBus().vmc(3, "0A 0A").vmc(4, "33 33").reply(2, "03 03").frames << true
        << mask({Filter::Poll})
        << QStringList{"<span style='color: green;'>0003 : M-> 0A 0A<br>" I4 "TUBE STATUS</span>",
                       "<span style='color: blue;'>0002 : S-> 03 03<br>" I4 "POLL Status<br>" I4
                       "Validator Busy</span>"};

    // If the hidden message did not move the end tick, the second line would show more than 40
    // instead of 0002.
    QTest::newRow("gap measured from the end of a hidden message")
        << MdbBus().vmc(3, "0A 0A").vmc(40, "33 33").vmc(2, "0A 0A").frames << true
        << mask({Filter::Poll})
        << QStringList{"<span style='color: green;'>0003 : M-> 0A 0A<br>" I4 "TUBE STATUS</span>",
                       "<span style='color: green;'>0002 : M-> 0A 0A<br>" I4 "TUBE STATUS</span>"};

    // The last data byte has no flag after it but is still shown. The next gap is 22 - 20 = 2, so
    // the odd length does not disturb the tick count.
    QTest::newRow("odd payload length")
        << MdbBus().at(12, 20, 0, "0B 01 0B").at(22, 24, 0, "00").frames << true << 0
        << QStringList{"<span style='color: green;'>0012 : M-> 0B 0B<br>" I4 "POLL</span>",
                       "<span style='color: green;'>0002 : M-> 00<br>" I4 "VMC ACK</span>"};

    // Four digits are a minimum width, not a limit; longer gaps are printed in full.
    QTest::newRow("five-digit gap")
        << MdbBus().vmc(12345, "0B 0B").frames << true << 0
        << QStringList{"<span style='color: green;'>12345 : M-> 0B 0B<br>" I4 "POLL</span>"};

    // No command has chosen a device colour yet, so the line is black. The message still counts
    // for timing and leaves the following command unaffected.
    QTest::newRow("empty payload gives a bare line")
        << MdbBus().at(12, 20, 1, "").vmc(3, "0B 0B").frames << true << 0
        << QStringList{"<span style='color: black;'>0012 : S-> </span>",
                       "<span style='color: green;'>0003 : M-> 0B 0B<br>" I4 "POLL</span>"};

    {
        // 17 bytes: ticks, direction and mode but no room for a payload.
        QByteArray body = MdbBus::hex("00 00 01 00 00 00 02 00 00");
        // The short frame carries start tick 0x100 and end tick 0x200. It must not touch the end
        // tick: the third frame shows 20 - 13 = 7, where using the dropped frame would give 20 -
        // 512 = -492.
        QTest::newRow("frame shorter than 18 bytes dropped")
            << MdbBus().at(10, 13, 0, "0B 01 0B 00").frame(AdapterFrame::build(0x02, body)).at(20, 30, 0, "0A 01 0A 00").frames
            << true << 0
            << QStringList{"<span style='color: green;'>0010 : M-> 0B 0B<br>" I4 "POLL</span>",
                           "<span style='color: green;'>0007 : M-> 0A 0A<br>" I4 "TUBE STATUS</span>"};
    }

    // Turning interpretation off removes the readings only. Red still marks the unknown command,
    // the late ACK at 9 and the unknown data, and blue still follows the known command between
    // them.
    QTest::newRow("interpretation off: colours still follow devices and red rules")
        << MdbBus().vmc(3, "40 40").vmc(3, "30 30").reply(9, "00").ack(2, "00 00").frames << false << 0
        << QStringList{"<span style='color: red;'>0003 : M-> 40 40</span>",
                       "<span style='color: blue;'>0003 : M-> 30 30</span>",
                       "<span style='color: red;'>0009 : S-> 00</span>",
                       "<span style='color: red;'>0002 : M-> 00 00</span>"};

    {
        // A device text holding placeholder-like characters stays as sent.
        QByteArray reply = QByteArray("%1%") + QByteArray("SN%2%3%4%5%6") + QByteArray("%9 MODEL    ")
            + MdbBus::hex("01 00 00 00 00 00");
        // summed() takes hex text, so the raw bytes are turned into hex first and come back with
        // the checksum added.
        reply = MdbBus::summed(reply.toHex(' ').constData());
        // If the line were built by chained arg() calls, the %1 or %2 inside the device's text
        // would be replaced by a later argument. The expected line is joined with + and keeps
        // them.
        QTest::newRow("device text with percent signs is not rescanned")
            << MdbBus().vmc(3, "0F 00 0F").reply(2, reply).frames << true << 0
            << QStringList{"<span style='color: green;'>0003 : M-> 0F 00 0F<br>" I4
                           "EXPANSION / IDENTIFICATION</span>",
                           line("green", "0002", "S->", reply, DecoderRun::readingHtml(Coin::identification, reply))};
    }
}

// Comparing whole lists also catches a missing line, an extra line or a changed order.
void TestMdb::lines()
{
    QFETCH(QByteArrayList, frames);
    QFETCH(bool, interpret);
    QFETCH(int, cleared);
    QFETCH(QStringList, expected);
    QCOMPARE(run(frames, interpret, cleared), expected);
}

// These rows check which decoder a message reaches, with which bytes and in which colour. The
// wording of the readings is mostly not tested here, because the expected text comes from calling
// the same decoder directly.
void TestMdb::routing_data()
{
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QString>("expected"); // the last line

    struct CommandRow
    {
        const char *name;
        QByteArray data;
        const char *colour;
        DecoderRun::Decoder decoder;
    };
    // The 0x1x and 0x6x rows go to the same Card decoders; only the colour, brown or magenta,
    // tells the two readers apart.
    const CommandRow commands[] = {
        {"0x32 Bill::security", MdbBus::summed("32 FF FF"), "blue", Bill::security},
        {"0x34 Bill::billType", MdbBus::summed("34 00 0F 00 00"), "blue", Bill::billType},
        {"0x35 Bill::escrow", MdbBus::summed("35 01"), "blue", Bill::escrow},
        {"0x11 Card::setup", MdbBus::summed("11 00 03 20 01 01"), "brown", Card::setup},
        {"0x13 Card::vend", MdbBus::summed("13 00 00 64 00 01"), "brown", Card::vend},
        {"0x17 Card::expansion", MdbBus::summed("17 00 41 42 43"), "brown", Card::expansion},
        {"0x37 Bill::expansion", MdbBus::summed("37 01 00 00 00 03"), "blue", Bill::expansion},
        {"0x61 Card::setup, second reader", MdbBus::summed("61 00 03 20 01 01"), "magenta", Card::setup},
        {"0x61 Card::setup prices, second reader", MdbBus::summed("61 01 00 64 00 05"), "magenta", Card::setup},
        {"0x63 Card::vend, second reader", MdbBus::summed("63 00 00 64 00 01"), "magenta", Card::vend},
        {"0x67 Card::expansion, second reader", MdbBus::summed("67 04 00 00 00 03"), "magenta",
         Card::expansion},
    };
    for (const CommandRow &r : commands) {
        // A command decoder gets the bytes between the command byte and the checksum. For 35 01 36
        // it starts at 01 with a count of 1, which is 3 - 2.
        QTest::newRow(r.name) << MdbBus().vmc(3, r.data).frames
                              << line(r.colour, "0003", "M->", r.data,
                                      DecoderRun::readingHtml(r.decoder, bytes(r.data) + 1, int(r.data.size()) - 2));
    }
    {
        // The same arithmetic gives 1 - 2 = -1 here. The count is passed on without being raised
        // to 0, so a command decoder has to cope with a negative count.
        const QByteArray one = MdbBus::hex("32");
        QTest::newRow("one-byte 0x32 hands count -1")
            << MdbBus().vmc(3, one).frames
            << line("blue", "0003", "M->", one, FCC + DecoderRun::readingHtml(Bill::security, bytes(one) + 1, -1));
    }

    struct ResponseRow
    {
        const char *name;
        const char *command;
        QByteArray reply;
        const char *colour;
        DecoderRun::Decoder decoder;
    };
    // A reply does not say what it answers, so each row needs its command sent first. For 0x37 the
    // sub-command matters as well: 00 and 02 lead to different identification decoders.
    const ResponseRow responses[] = {
        {"reply to 0x31 Bill::setup", "31 31", MdbBus::summed("01 00 01 00 0A 02 00 64"), "blue", Bill::setup},
        {"reply to 0x33 Bill::poll", "33 33", MdbBus::summed("80"), "blue", Bill::poll},
        {"reply to 0x36 Bill::stacker", "36 36", MdbBus::summed("81 2C"), "blue", Bill::stacker},
        {"reply to 0x12 Card::poll", "12 12", MdbBus::summed("00"), "brown", Card::poll},
        {"reply to 0x37 0x00 Bill::identification", "37 00 37",
         MdbBus::summed("41 42 43 31 32 33 34 35 36 37 38 39 30 31 32 4D 4F 44 45 4C 20 20 20 20 20 20 20 01 02"),
         "blue", Bill::identification},
        {"reply to 0x37 0x02 Bill::identificationWithOptions", "37 02 39",
         MdbBus::summed("41 42 43 31 32 33 34 35 36 37 38 39 30 31 32 4D 4F 44 45 4C 20 20 20 20 20 20 20 01 02 "
                        "00 00 00 02"),
         "blue", Bill::identificationWithOptions},
        {"reply to 0x62 Card::poll, second reader", "62 62", MdbBus::summed("05 00 96"), "magenta", Card::poll},
        {"reply to 0x62 Card::poll config, second reader", "62 62",
         MdbBus::summed("01 02 18 40 01 02 05 09"), "magenta", Card::poll},
    };
    for (const ResponseRow &r : responses) {
        // Replies have no command byte, so decoding starts at the first byte and leaves out only
        // the checksum. For 81 2C AD the count is 2.
        QTest::newRow(r.name) << MdbBus().vmc(3, r.command).reply(2, r.reply).frames
                              << line(r.colour, "0002", "S->", r.reply,
                                      DecoderRun::readingHtml(r.decoder, bytes(r.reply), int(r.reply.size()) - 1));
    }
    {
        // The checksum of 80 is 80, so 81 is an error. The data is still decoded, with the marker
        // placed in front.
        const QByteArray reply = MdbBus::hex("80 81");
        QTest::newRow("reply with checksum error")
            << MdbBus().vmc(3, "33 33").reply(2, reply).frames
            << line("blue", "0002", "S->", reply, FCC + DecoderRun::readingHtml(Bill::poll, bytes(reply), 1));
        // Neither the first reply nor the ACK uses up the active command, so a reply that is sent
        // again is read in the same way.
        QTest::newRow("repeated reply decoded the same way")
            << MdbBus().vmc(3, "33 33").reply(2, reply).ack(1, "00").reply(2, reply).frames
            << line("blue", "0002", "S->", reply, FCC + DecoderRun::readingHtml(Bill::poll, bytes(reply), 1));
        // Lateness changes only the colour of a longer reply; its reading is kept.
        QTest::newRow("late reply red")
            << MdbBus().vmc(3, "33 33").reply(6, reply).frames
            << line("red", "0006", "S->", reply, FCC + DecoderRun::readingHtml(Bill::poll, bytes(reply), 1));
    }

    {
        // After sub-command 01 the reply has no decoder, so the expected reading is empty. The
        // line remains blue because having no decoder for a reply is not treated as an error.
        const QByteArray reply = MdbBus::summed("03 00");
        QTest::newRow("reply to bill FEATURE ENABLE not decoded")
            << MdbBus().vmc(3, MdbBus::summed("37 01 00 00 00 00")).reply(2, reply).frames
            << line("blue", "0002", "S->", reply, QString());
        // The reading has to follow the latest bill command, 37 00, and not the earlier 37 02 or
        // the coin changer's 0F 05. The reply holds 2 data bytes, so the decoder is asked for the
        // same short read.
        QTest::newRow("bill sub-command kept apart from the coin changer's")
            << MdbBus().vmc(3, "37 02 39").vmc(3, "0F 05 14").vmc(3, "37 00 37").reply(2, reply).frames
            << line("blue", "0002", "S->", reply, DecoderRun::readingHtml(Bill::identification, bytes(reply), 2));
    }

    struct NameRow
    {
        const char *name;
        const char *data;
        const char *colour;
        const char *reading;
    };
    // Here the readings are written out, since most come from the command names and not from a
    // decoder. DISPENSE splits its byte in two: 12 gives count 1 from the high half and coin type
    // 2 from the low half. Checksums are sums modulo 256, so 37 FF ends in 36. An unknown command
    // shows no checksum marker, as 66 00 demonstrates.
    const NameRow names[] = {
        {"0x08 coin RESET", "08 08", "green", "RESET"},
        {"0x0D DISPENSE", "0D 12 1F", "green", "DISPENSE<br>" I4 "Count: 1, Coin Type: 2"},
        {"0x31 bill SETUP", "31 31", "blue", "SETUP"},
        {"0x36 bill STACKER", "36 36", "blue", "STACKER"},
        {"0x37 bill FEATURE ENABLE too short", "37 01 38", "blue", "EXPANSION / FEATURE ENABLE<br>" I4 "Length error"},
        {"0x37 bill LEVEL 1 IDENTIFICATION", "37 00 37", "blue", "EXPANSION / LEVEL 1 IDENTIFICATION"},
        {"0x37 bill PAYOUT CANCEL", "37 0A 41", "blue", "EXPANSION / PAYOUT CANCEL"},
        {"0x37 bill DIAGNOSTICS", "37 FF 36", "blue", "EXPANSION / DIAGNOSTICS"},
        {"0x37 bill unknown sub-command, red", "37 0B 42", "red", "EXPANSION / unknow subcommand 0x0b"},
        {"0x37 bill sub-command 0xF9 unknown, red", "37 F9 30", "red", "EXPANSION / unknow subcommand 0xf9"},
        {"0x10 cashless RESET", "10 10", "brown", "RESET"},
        {"0x12 cashless POLL", "12 12", "brown", "POLL"},
        {"0x14 cashless shows nothing", "14 01 15", "brown", ""},
        {"0x15 cashless shows nothing", "15 15", "brown", ""},
        {"0x60 second cashless RESET", "60 60", "magenta", "RESET"},
        {"0x61 second cashless SETUP of checksum only", "61 61", "magenta", I4 "Unknown Subcommand: 0x61"},
        {"0x62 second cashless POLL", "62 62", "magenta", "POLL"},
        {"0x63 second cashless VEND CANCEL", "63 01 64", "magenta", "VEND CANCEL"},
        {"0x64 second cashless shows nothing", "64 01 65", "magenta", ""},
        {"0x65 second cashless shows nothing", "65 65", "magenta", ""},
        {"0x67 second cashless REQUEST ID too short", "67 00 67", "magenta",
         "Expansion Request ID<br>" I4 "Length error"},
        {"0x0E in no set", "0E 0E", "red", "unknow command 0x0e"},
        {"0x16 in no set", "16 16", "red", "unknow command 0x16"},
        {"0x66 in no set", "66 00", "red", "unknow command 0x66"},
    };
    for (const NameRow &r : names) {
        const QByteArray data = MdbBus::hex(r.data);
        // An empty reading in the table makes line() leave out the break, so such a row expects
        // colour and hex alone.
        QTest::newRow(r.name) << MdbBus().vmc(3, data).frames
                              << line(r.colour, "0003", "M->", data, QLatin1String(r.reading));
    }
}

void TestMdb::routing()
{
    QFETCH(QByteArrayList, frames);
    QFETCH(QString, expected);
    const QStringList lines = run(frames);
    // last() must not be called on an empty list, so the test stops here if nothing was logged.
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), expected);
}

// Only the hex of the visible lines is compared, which keeps these rows independent of colours,
// gaps and readings.
void TestMdb::filters_data()
{
    QTest::addColumn<int>("cleared");
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QStringList>("shown");

    const int poll = mask({Filter::Poll});
    // The closing 0A 0A shows that hiding stops with the ACK and that later messages come through.
    // The temporary string behind qPrintable() lives until the end of the whole statement, which
    // covers the call to newRow().
    for (const char *p : {"0B 0B", "12 12", "33 33", "62 62"}) {
        QTest::newRow(qPrintable(QStringLiteral("poll cleared hides %1 and its ACK").arg(p)))
            << poll << MdbBus().vmc(3, p).reply(2, "00").vmc(3, "0A 0A").frames
            << QStringList{"0A 0A"};
    }
    QTest::newRow("poll checked shows POLL and ACK")
        << 0 << MdbBus().vmc(3, "0B 0B").reply(2, "00").frames << QStringList{"0B 0B", "00"};
    // The lone 00 comes from the master this time, so the rule for hiding it does not depend on
    // who sent it.
    QTest::newRow("poll cleared hides a lone 00 without mode bit after POLL")
        << poll << MdbBus().vmc(3, "12 12").ack(2, "00").frames << QStringList{};
    // Two separate rules meet here. Three bytes are too long to be hidden as a poll, but the first
    // byte 0B still marks the message as a poll for the 00 that follows.
    QTest::newRow("poll cleared hides ACK after a shown message starting 0x0B")
        << poll << MdbBus().vmc(3, "0B 00 0B").reply(2, "00").frames << QStringList{"0B 00 0B"};
    QTest::newRow("poll cleared keeps the second reader's RESET and its ACK")
        << poll << MdbBus().vmc(3, "60 60").reply(2, "00").frames << QStringList{"60 60", "00"};
    QTest::newRow("poll cleared keeps ACK after other command")
        << poll << MdbBus().vmc(3, "0A 0A").reply(2, "00").frames << QStringList{"0A 0A", "00"};
    // Only 00 is hidden together with its poll; any other single byte, such as FF, remains
    // visible.
    QTest::newRow("poll cleared keeps a lone non-zero byte after POLL")
        << poll << MdbBus().vmc(3, "0B 0B").reply(2, "FF").frames << QStringList{"FF"};
    // The poll filter goes by length and first byte without looking at direction, so a reply that
    // looks like a poll is hidden too.
    QTest::newRow("poll cleared hides two-byte reply starting 0x0B")
        << poll << MdbBus().vmc(3, "0A 0A").reply(2, "0B 0B").frames << QStringList{"0A 0A"};
    // What counts for the 00 is whether the message before it was a poll, not whether it was
    // hidden. 30 is hidden by the bill filter, so its ACK stays.
    QTest::newRow("poll cleared keeps a lone 00 after a hidden message that is no poll")
        << mask({Filter::Poll, Filter::Bill}) << MdbBus().vmc(3, "30 30").reply(2, "00").frames
        << QStringList{"00"};
    // The device filters cover just the two-byte RESET. The bill POLL belongs to the poll filter,
    // and SETUP is under neither.
    QTest::newRow("bill cleared hides RESET only")
        << mask({Filter::Bill}) << MdbBus().vmc(3, "30 30").vmc(3, "33 33").vmc(3, "31 31").frames
        << QStringList{"33 33", "31 31"};
    QTest::newRow("coin cleared hides RESET only")
        << mask({Filter::Coin}) << MdbBus().vmc(3, "08 08").vmc(3, "0B 0B").frames
        << QStringList{"0B 0B"};
    QTest::newRow("card cleared hides both cashless RESETs")
        << mask({Filter::Card}) << MdbBus().vmc(3, "10 10").vmc(3, "60 60").vmc(3, "12 12").frames
        << QStringList{"12 12"};
    // Every message here starts with a byte that the cleared filters look for, so the length alone
    // keeps it visible.
    QTest::newRow("all cleared: three-byte messages never hidden")
        << mask({Filter::Poll, Filter::Coin, Filter::Bill, Filter::Card})
        << MdbBus().vmc(3, "0B 00 0B").vmc(3, "30 00 30").vmc(3, "08 00 08").vmc(3, "10 00 10").frames
        << QStringList{"0B 00 0B", "30 00 30", "08 00 08", "10 00 10"};
    QTest::newRow("all checked shows everything")
        << 0 << MdbBus().vmc(3, "08 08").vmc(3, "30 30").vmc(3, "10 10").vmc(3, "60 60").frames
        << QStringList{"08 08", "30 30", "10 10", "60 60"};
}

void TestMdb::filters()
{
    QFETCH(int, cleared);
    QFETCH(QByteArrayList, frames);
    QFETCH(QStringList, shown);
    QCOMPARE(shownHex(run(frames, true, cleared)), shown);
}

// The gap is start minus last end in 32-bit arithmetic, read as signed. Across the wrap from
// 0xFFFFFFF0 to 5 that gives 16 + 5 = 21, while a counter that restarted at 10 after 1000 gives
// -990.
void TestMdb::gap_data()
{
    QTest::addColumn<quint32>("lastEnd");
    QTest::addColumn<quint32>("start");
    QTest::addColumn<qint32>("gap");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << 88u << 100u << 12 << "0012";
    QTest::newRow("counter wrap") << 0xFFFFFFF0u << 5u << 21 << "0021";
    QTest::newRow("box restart reads negative") << 1000u << 10u << -990 << "-990";
    QTest::newRow("minus seven") << 17u << 10u << -7 << "-007";
    QTest::newRow("five digits") << 0u << 12345u << 12345 << "12345";
    QTest::newRow("largest positive") << 0u << 0x7FFFFFFFu << 2147483647 << "2147483647";
    // Differences of 0x80000000 and above become negative. The smallest value is written as
    // -2147483647 - 1 because 2147483648 does not fit in an int.
    QTest::newRow("half the range reads negative") << 0u << 0x80000000u << qint32(-2147483647 - 1)
                                                  << "-2147483648";
}

void TestMdb::gap()
{
    QFETCH(quint32, lastEnd);
    QFETCH(quint32, start);
    QFETCH(qint32, gap);
    QFETCH(QString, text);
    FakeHost host;
    MDB mdb(&host);
    // The first message exists only to set the end tick. Its payload is one data byte 00 with a
    // zero mode flag, so it is logged as M-> 00.
    mdb.packageProcess(MdbBus().at(0, lastEnd, 0, "00 00").frames.first());
    QCOMPARE(mdb.lastTickEnd, lastEnd);
    mdb.packageProcess(MdbBus().at(start, start + 1, 0, "00 00").frames.first());
    QCOMPARE(mdb.gap, gap);
    QCOMPARE(host.lines.size(), 2);
    // The pattern begins after the colour name, because the colour depends on whether the gap is
    // late and would differ between rows.
    QVERIFY2(host.lines.last().contains(QStringLiteral(";'>%1 : M-> 00<br>").arg(text)),
             qPrintable(host.lines.last()));
}

void TestMdb::interpretOffKeepsState()
{
    // With interpretation off the line carries no reading, but the command
    // still pairs: switching it back on decodes the reply.
    FakeHost host;
    host.config.interpret = false;
    MDB mdb(&host);
    mdb.setConfig(host.config);
    const MdbBus bus = MdbBus().vmc(3, "0F 05 14").reply(2, "03 00 03");
    mdb.packageProcess(bus.frames.at(0));
    // The members are read between the two frames, since the next message may change them. They
    // show that command, sub-command and colour were stored although no reading was written.
    QCOMPARE(mdb.activeCommand, quint8(0x0F));
    QCOMPARE(mdb.expansionSubcommand, quint8(0x05));
    QCOMPARE(RecordText::colourName(mdb.lineColor), QLatin1String("green"));
    QCOMPARE(mdb.lastCmd, 0x0F);
    host.config.interpret = true;
    // The same MDB object gets the changed setting, so what it stored from the first frame is
    // still there when the reply arrives.
    mdb.setConfig(host.config);
    mdb.packageProcess(bus.frames.at(1));
    QCOMPARE(host.lines.last(),
             QStringLiteral("<span style='color: green;'>0002 : S-> 03 00 03<br>" I4
                            "Changer Diagnostic Status<br>" I4
                            "Status Code [03 / 00]: OK - Fully operational</span>"));
}

namespace {

// Keeps each record's fields as "name=text", "#value" added to a number's.
class FieldHost : public MonitorHost
{
public:
    void appendRecord(const LogRecord &record) override
    {
        // One list is stored per record, even an empty one, so position n in the result always
        // belongs to message n.
        QStringList list;
        for (const ReadingField &f : record.reading.fields) {
            // Joining the parts makes new strings, so what is kept here does not change when the
            // record is filled again. A numeric field gives for example "Funds Available=100#100",
            // its text followed by its value.
            list.append(f.name + u'=' + f.text
                        + (f.numeric ? QStringLiteral("#%1").arg(f.value) : QString()));
        }
        fields.append(list);
    }
    QList<QStringList> fields;
};

} // namespace

void TestMdb::fieldsAreEachMessagesOwn()
{
    // The monitor reads every message into one record whose field slots keep
    // their storage, and some fields are copied from the text as it was
    // written: a field of an earlier message, longer than the one now in its
    // slot, must leave nothing behind.
    const QByteArray id = QByteArray("SIM") + "BV0000000007" + "VALIDATOR 2 " + MdbBus::hex("02 11");
    QByteArray reply = id;
    quint8 sum = 0;
    // The checksum is added by hand because this text is held as raw bytes while summed() takes
    // hex. The sum wraps at 256, and the cast to quint8 stops bytes above 7F from counting as
    // negative.
    for (char c : reply)
        sum = quint8(sum + quint8(c));
    reply.append(char(sum));
    // The order matters: "Return bill in escrow position" is directly followed by the shorter
    // "Stack the bill" in the same first slot, so leftover characters would show. The last reply
    // then refills slots that held the identification texts and uses more of them.
    const MdbBus bus = MdbBus()
                           .vmc(3, MdbBus::summed("37 00"))
                           .reply(2, reply)
                           .vmc(3, MdbBus::summed("35 00"))
                           .vmc(3, MdbBus::summed("35 01"))
                           .vmc(3, MdbBus::summed("12"))
                           .reply(2, MdbBus::summed("03 00 64 00 00 12 34 05 06 07"));
    FieldHost host;
    MDB mdb(&host);
    for (const QByteArray &frame : bus.frames)
        mdb.packageProcess(frame);
    // The commands 37 00 and 12 add no fields, hence the empty lists. In the last reply 00 64 is
    // 100 and 00 00 12 34 is the media ID.
    const QList<QStringList> expected = {
        {},
        {"Manufacturer Code=SIM", "Serial Number=BV0000000007", "Model #/Tuning Revision=VALIDATOR 2 ",
         "Software Version=0211"},
        {"Action=Return bill in escrow position"},
        {"Action=Stack the bill"},
        {},
        {"Funds Available=100#100", "Payment Media ID=0x00001234", "Payment Type=0x05", "Payment Data Z9=6#6",
         "Payment Data Z10=7#7"},
    };
    QCOMPARE(host.fields, expected);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMdb)
#include "tst_mdb.moc"
