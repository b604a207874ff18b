/*
 * Plays messages between the VMC and the coin changer into the MDB interpreter and compares the
 * HTML reading and the line colour. A reply does not say what it answers, so a test sends the
 * command first and the reply second to the same MDB object, which remembers the command. That
 * object also keeps the coin values of a good SETUP reply, which the second group of rows relies
 * on. Each row gets a new host and MDB, so no state passes from one row to the next. One last test
 * calls a decoder directly, for input without any bytes.
 */
#include "mdb/coin.h"
#include "mdb/mdb.h"
#include "base/recordtext.h"
#include "support/decoderrun.h"
#include "support/fakehost.h"
#include "support/mdbbus.h"

#include <QtTest>

// Expected in front of the reading when the check byte does not match. The red is in this text
// alone; the line colour of such a row stays green.
#define FCC "<span style='color: red;'>FCC err </span>"
// Repeats a string literal eight times by joining neighbours, so the argument must be a literal.
// The space after each bracket, also the last, is part of the expected text.
#define ROW8(c) c c c c c c c c
// Sixteen flags in two lines of eight, without a closing <br>; a row that goes on after them has
// to add it.
#define ZEROS I8 ROW8("[0] ") "<br>" I8 ROW8("[0] ")
#define ONES I8 ROW8("[1] ") "<br>" I8 ROW8("[1] ")

using Mark = MdbBus::Mark;

namespace {

// The reading that belongs to setupReply, so the two must be changed together. The scale is given
// as it is printed, in lower-case hex: the byte 0A is passed here as "0a". Credits are shown as
// raw bytes in decimal, not multiplied by the scaling factor: 0x64 reads 100.
QString setupText(const char *country, const char *scale)
{
    return QStringLiteral("Changer setup information<br>" I4 "Changer Feature Level [3]<br>" I4
                          "Country/Currency Code %1<br>" I4 "Coin Scaling Factor [%2]<br>" I4
                          "Decimal Places [2]<br>" I4 "Coin Type Routing:<br>" I8
                          "[1] [0] [0] [0] [0] [0] [0] [0] <br>" I8 "[0] [0] [0] [0] [0] [0] [0] [1] "
                          "<br>" I4 "Coin Type Credits:<br>" I8 "[1] [2] [5] [10] [20] [50] [100] [200] "
                          "<br>" I8 ROW8("[0] "))
        .arg(QLatin1String(country), QLatin1String(scale));
}

// SETUP reply: level 3, the two country bytes, scaling factor, 2 decimals,
// routing 0x8001, credits 1 2 5 10 20 50 100 200 and eight zeros.
QByteArray setupReply(const char *country, const char *scale)
{
    // These are 23 bytes: level, two for the country, scaling, decimals, two for the routing and
    // 16 credits. With the check byte the reply has the 24 that the decoder wants.
    const QByteArray text = QByteArray("03 ") + country + " " + scale
        + " 02 80 01 01 02 05 0A 14 32 64 C8 00 00 00 00 00 00 00 00";
    // summed adds the check byte to the bytes given as hex text.
    return MdbBus::summed(text.constData());
}

// Takes the text fields as raw bytes, so that rows can place control characters, HTML characters
// or broken UTF-8 in them. Nothing is padded here: the caller must supply exactly 3, 12 and 12
// bytes, then 2 for the version and 4 for the features as hex. A field of another length would
// shift those after it.
QByteArray identificationReply(const QByteArray &manufacturer, const QByteArray &serial,
                               const QByteArray &model, const char *versionAndFeatures)
{
    // The joined bytes go back to spaced hex because summed takes text.
    const QByteArray bytes = manufacturer + serial + model + MdbBus::hex(versionAndFeatures);
    return MdbBus::summed(bytes.toHex(' ').constData());
}

} // namespace

class TestCoin : public QObject
{
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void valuesOnceTheSetupIsSeen_data();
    void valuesOnceTheSetupIsSeen();
    void diagnosticStatusOfNoBytes();
};

// Each row is one message, with the command before it if the message is a reply. An empty reading
// means that the reply is not decoded at all, which differs from a title followed by "Length
// error".
void TestCoin::decoding_data()
{
    QTest::addColumn<QByteArray>("command"); // VMC command sent first; empty: none
    QTest::addColumn<bool>("reply");         // the message is the changer's reply
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("colour");

    // Used for rows whose message is itself a command, so nothing has to come before it.
    const QByteArray none;
    const QString green = QStringLiteral("green");

    // COIN TYPE: both words bit 15 first.
    QTest::newRow("COIN TYPE all enabled none manual")
        << none << false << MdbBus::summed("0C FF FF 00 00")
        << QStringLiteral("COIN TYPE<br>" I4 "Coin Enable Status:<br>" ONES "<br>" I4
                          "Manual Dispense Enable Status:<br>" ZEROS)
        << green;
    // 00 01 sets the last flag of the first word and 80 00 the first flag of the second. Swapped
    // bytes would move the first mark to the end of the upper line, which the row with all bits
    // set could not show.
    QTest::newRow("COIN TYPE bit 0 last, bit 15 first")
        << none << false << MdbBus::summed("0C 00 01 80 00")
        << QStringLiteral("COIN TYPE<br>" I4 "Coin Enable Status:<br>" I8 ROW8("[0] ") "<br>" I8
                          "[0] [0] [0] [0] [0] [0] [0] [1] <br>" I4
                          "Manual Dispense Enable Status:<br>" I8 "[1] [0] [0] [0] [0] [0] [0] [0] <br>" I8
                          ROW8("[0] "))
        << green;
    // The second word is missing. The first is not shown on its own either.
    QTest::newRow("COIN TYPE too short")
        << none << false << MdbBus::summed("0C 00 01")
        << QStringLiteral("COIN TYPE<br>" I4 "Length error") << green;
    // A lone byte has no check byte to match, so the checksum mark comes in addition to the length
    // error.
    QTest::newRow("COIN TYPE command byte alone")
        << none << false << MdbBus::hex("0C") << QStringLiteral(FCC "COIN TYPE<br>" I4 "Length error")
        << green;

    // EXPANSION commands.
    QTest::newRow("EXPANSION IDENTIFICATION")
        << none << false << MdbBus::hex("0F 00 0F") << QStringLiteral("EXPANSION / IDENTIFICATION")
        << green;
    // Without a sub-command byte the reading falls back to 0, IDENTIFICATION, and the checksum
    // mark shows that something is missing.
    QTest::newRow("EXPANSION alone counts as sub-command 0")
        << none << false << MdbBus::hex("0F") << QStringLiteral(FCC "EXPANSION / IDENTIFICATION")
        << green;
    QTest::newRow("EXPANSION SEND DIAGNOSTIC STATUS")
        << none << false << MdbBus::hex("0F 05 14")
        << QStringLiteral("EXPANSION / SEND DIAGNOSTIC STATUS") << green;
    // An unknown sub-command turns the line red, which a wrong length or checksum does not.
    QTest::newRow("EXPANSION sub-command 0x02 unknown, red")
        << none << false << MdbBus::hex("0F 02 11")
        << QStringLiteral("EXPANSION / unknow subcommand 0x02") << QStringLiteral("red");
    // The mask is four bytes, highest first, so 02 in the last byte is bit 1.
    QTest::newRow("FEATURE ENABLE mask 0x00000002")
        << none << false << MdbBus::summed("0F 01 00 00 00 02")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8
                          "Extended Diagnostic command supported")
        << green;
    QTest::newRow("FEATURE ENABLE mask 0x00000008")
        << none << false << MdbBus::summed("0F 01 00 00 00 08")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8
                          "File Transport Layer (FTL) supported")
        << green;
    // Bits 4 to 7 have no name. The fallback line depends on finding no named bit, not on the mask
    // being zero.
    QTest::newRow("FEATURE ENABLE mask 0x000000F0")
        << none << false << MdbBus::summed("0F 01 00 00 00 F0")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8
                          "No features enabled.")
        << green;
    // Four named bits give four lines, lowest bit first; the other 28 add nothing.
    QTest::newRow("FEATURE ENABLE mask 0xFFFFFFFF")
        << none << false << MdbBus::summed("0F 01 FF FF FF FF")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8
                          "Alternative Payout method<br>" I8 "Extended Diagnostic command supported<br>" I8
                          "Controlled Manual Fill and Payout commands supported<br>" I8
                          "File Transport Layer (FTL) supported")
        << green;
    // Two of the four mask bytes are not enough, and no partial mask is read.
    QTest::newRow("FEATURE ENABLE too short")
        << none << false << MdbBus::summed("0F 01 00 00")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Length error") << green;

    // Replies to SETUP.
    const QByteArray setup = MdbBus::hex("09 09");
    // The first digit of the country code selects the wording, 0 for telephone and 1 for ISO 4217,
    // and the three digits after it go in the brackets.
    QTest::newRow("setup International Telephone Code 001")
        << setup << true << setupReply("00 01", "0A")
        << setupText("International Telephone Code [001]", "0a") << green;
    QTest::newRow("setup ISO 4217 840")
        << setup << true << setupReply("18 40", "64") << setupText("ISO 4217 [840]", "64") << green;
    // The zeros after the leading 1 are kept: 10 00 reads 000, not 0.
    QTest::newRow("setup ISO 4217 000")
        << setup << true << setupReply("10 00", "01") << setupText("ISO 4217 [000]", "01") << green;
    // Each nibble is printed as a decimal number, so one above 9 takes two digits: F, A, B gives
    // 15, 10, 11, joined to 151011.
    QTest::newRow("setup nibbles above 9 in decimal")
        << setup << true << setupReply("0F AB", "05")
        << setupText("International Telephone Code [151011]", "05") << green;
    // Cuts off the check byte and the last credit, then adds a new check byte, so the length is
    // wrong but the checksum is right. The reading is empty, without a title or a length error.
    QTest::newRow("setup reply of 23 bytes not decoded")
        << setup << true << MdbBus::summed(setupReply("00 01", "0A").left(22).toHex(' ').constData())
        << QString() << green;
    // The right check byte is 0x15: the 23 bytes add up to 533, which is 21 modulo 256. With 00 in
    // its place the reply is marked but still decoded in full.
    QTest::newRow("setup reply with checksum error")
        << setup << true << setupReply("00 01", "0A").chopped(1) + MdbBus::hex("00")
        << QStringLiteral(FCC) + setupText("International Telephone Code [001]", "0a") << green;

    // Replies to TUBE STATUS.
    const QByteArray tube = MdbBus::hex("0A 0A");
    // Two bytes of full flags and 16 counts. The widest count, 0x0C or 12, has two digits, so the
    // others are padded to two.
    QTest::newRow("tube counts two wide")
        << tube << true << MdbBus::summed("80 01 05 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
        << QStringLiteral("Changer tube status<br>" I4 "Tube Full Status:<br>" I8
                          "[1] [0] [0] [0] [0] [0] [0] [0] <br>" I8 "[0] [0] [0] [0] [0] [0] [0] [1] <br>" I4
                          "Coin Counts for each tube:<br>" I8 "[ 5] [12] [ 0] [ 0] [ 0] [ 0] [ 0] [ 0] <br>" I8
                          ROW8("[ 0] "))
        << green;
    QTest::newRow("tube counts one wide")
        << tube << true << MdbBus::summed("00 00 01 02 03 04 05 06 07 08 09 00 00 00 00 00 00 00")
        << QStringLiteral("Changer tube status<br>" I4 "Tube Full Status:<br>" ZEROS "<br>" I4
                          "Coin Counts for each tube:<br>" I8 "[1] [2] [3] [4] [5] [6] [7] [8] <br>" I8
                          "[9] [0] [0] [0] [0] [0] [0] [0] ")
        << green;
    // One width serves both lines: 100 and 255 in the lower line also pad the zeros of the upper
    // one to three.
    QTest::newRow("tube counts three wide")
        << tube << true << MdbBus::summed("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09 64 FF")
        << QStringLiteral("Changer tube status<br>" I4 "Tube Full Status:<br>" ZEROS "<br>" I4
                          "Coin Counts for each tube:<br>" I8 ROW8("[  0] ") "<br>" I8
                          "[  0] [  0] [  0] [  0] [  0] [  9] [100] [255] ")
        << green;
    QTest::newRow("tube status too short")
        << tube << true << MdbBus::summed("00 00 05") << QStringLiteral("Changer tube status<br>" I4 "Length error")
        << green;

    // Replies to POLL.
    const QByteArray poll = MdbBus::hex("0B 0B");
    // The reply has the same bytes as the POLL command. What tells them apart is the mark given
    // with them, First for the command and Last for the reply.
    QTest::newRow("JUST RESET") << poll << true << MdbBus::hex("0B 0B") << QStringLiteral("JUST RESET")
                                << green;
    // A reply of two bytes that starts with 0B is still JUST RESET when its check byte is wrong.
    QTest::newRow("JUST RESET with checksum error")
        << poll << true << MdbBus::hex("0B 0C") << QStringLiteral(FCC "JUST RESET") << green;
    // With more bytes after it, 0B is an ordinary status in the list. The deposit 45 lacks its
    // tube count, and the check byte 0x50 must not be taken for it.
    QTest::newRow("POLL reply: changer reset, then a deposit cut off")
        << poll << true << MdbBus::summed("0B 45")
        << QStringLiteral("Changer POLL Status<br>" I4 "Changer Was Reset<br>" I4
                          "Coin Deposited - Incomplete: 0x45 without its second byte")
        << green;

    // POLL activities, one line each; no setup seen, so no coin values.
#define POLL_TITLE "Changer POLL Status<br>" I4
    // The top bits of a byte tell its kind. A deposit is 01 with two routing bits and four for the
    // type: 0x52 is 01 01 0010, tubes and type 2. A manual dispense is 1 with three count bits and
    // four for the type: 0x92 is 1 001 0010, one coin of type 2. Slugs are 001 with a five-bit
    // count, so 0x3F is 31.
    const struct
    {
        const char *name;
        // Hex without the check byte. A deposit or manual dispense also takes the byte after it,
        // whatever that looks like: 52 52 is one deposit with 82 coins in the tube, not two
        // deposits. Up to 16 activity bytes are read; with 17 the whole list gives way to a length
        // error.
        const char *activities;
        // The lines as expected after the title. POLL_TITLE already ends with the indent of the
        // first line, so just the later ones carry <br> and I4.
        const char *lines;
    } activities[] = {
        {"POLL deposit to the tubes", "52 19", "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 25"},
        {"POLL deposit to the cash box", "43 00", "Coin Deposited - Routing: CASH BOX, Coin Type: 3, Coins in Tube: 0"},
        {"POLL deposit routed not used", "6F FF", "Coin Deposited - Routing: NOT USED, Coin Type: 15, Coins in Tube: 255"},
        {"POLL deposit rejected", "70 05", "Coin Deposited - Routing: REJECTED, Coin Type: 0, Coins in Tube: 5"},
        {"POLL manual dispense", "92 18", "Coins Dispensed Manually - Count: 1, Coin Type: 2, Coins in Tube: 24"},
        {"POLL manual dispense 7 of type 15", "FF 00", "Coins Dispensed Manually - Count: 7, Coin Type: 15, Coins in Tube: 0"},
        {"POLL manual dispense of none", "85 03", "Coins Dispensed Manually - Count: 0, Coin Type: 5, Coins in Tube: 3"},
        {"POLL slugs", "23", "Slugs Since Last Activity: 3"},
        {"POLL 31 slugs", "3F", "Slugs Since Last Activity: 31"},
        {"POLL every status",
         "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D",
         "Escrow Request<br>" I4 "Changer Payout Busy<br>" I4
         "No Credit (coin validated but did not reach the credit point)<br>" I4 "Defective Tube Sensor<br>" I4
         "Double Arrival<br>" I4 "Acceptor Unplugged<br>" I4 "Tube Jam<br>" I4 "ROM Checksum Error<br>" I4
         "Coin Routing Error<br>" I4 "Changer Busy<br>" I4 "Changer Was Reset<br>" I4 "Coin Jam<br>" I4
         "Possible Credited Coin Removal"},
        {"POLL status 0, 14 and 15 unknown", "00 0E 0F",
         "Unknown Status: 0x00<br>" I4 "Unknown Status: 0x0e<br>" I4 "Unknown Status: 0x0f"},
        {"POLL 0x10 and 0x1F name nothing", "10 1F", "Unknown Activity: 0x10<br>" I4 "Unknown Activity: 0x1f"},
        {"POLL several activities", "02 52 19 21 92 18",
         "Changer Payout Busy<br>" I4 "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 25<br>" I4
         "Slugs Since Last Activity: 1<br>" I4 "Coins Dispensed Manually - Count: 1, Coin Type: 2, Coins in Tube: 24"},
        {"POLL second byte that looks like an activity is the tube count", "52 52",
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 82"},
        {"POLL deposit cut off", "02 52", "Changer Payout Busy<br>" I4
         "Coin Deposited - Incomplete: 0x52 without its second byte"},
        {"POLL manual dispense cut off", "92", "Coins Dispensed Manually - Incomplete: 0x92 without its second byte"},
        {"POLL 16 activity bytes", "52 01 52 02 52 03 52 04 52 05 52 06 52 07 52 08",
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 1<br>" I4
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 2<br>" I4
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 3<br>" I4
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 4<br>" I4
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 5<br>" I4
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 6<br>" I4
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 7<br>" I4
         "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 8"},
        {"POLL 17 activity bytes", "52 01 52 02 52 03 52 04 52 05 52 06 52 07 52 08 02", "Length error"},
    };
    for (const auto &row : activities) {
        // The command is sent before each row, since without it the bytes would not be read as a
        // POLL reply.
        QTest::newRow(row.name) << poll << true << MdbBus::summed(row.activities)
                                << QStringLiteral(POLL_TITLE) + QString::fromLatin1(row.lines) << green;
    }
    // The right check byte would be 0x52 + 0x19 = 0x6B. The activities are still listed after the
    // mark.
    QTest::newRow("POLL reply with checksum error")
        << poll << true << MdbBus::hex("52 19 00")
        << QStringLiteral(FCC POLL_TITLE "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 25")
        << green;
    // Here 0B comes second, so it is read as a status and not as the short reset reply.
    QTest::newRow("POLL reply 0x0B after more bytes is no JUST RESET")
        << poll << true << MdbBus::summed("02 0B") << QStringLiteral(POLL_TITLE "Changer Payout Busy<br>" I4 "Changer Was Reset")
        << green;

    // DISPENSE: YYYYXXXX, count and coin type.
    QTest::newRow("DISPENSE 15 of type 15")
        << none << false << MdbBus::summed("0D FF") << QStringLiteral("DISPENSE<br>" I4 "Count: 15, Coin Type: 15")
        << green;
    // A count of zero is read like any other and is no length error.
    QTest::newRow("DISPENSE none of type 0")
        << none << false << MdbBus::summed("0D 00") << QStringLiteral("DISPENSE<br>" I4 "Count: 0, Coin Type: 0")
        << green;
    QTest::newRow("DISPENSE command byte alone")
        << none << false << MdbBus::hex("0D") << QStringLiteral(FCC "DISPENSE<br>" I4 "Length error") << green;
    // The second byte is the check byte. Taken for data, 0x0D would wrongly read as count 0, type
    // 13.
    QTest::newRow("DISPENSE checksum only")
        << none << false << MdbBus::hex("0D 0D") << QStringLiteral("DISPENSE<br>" I4 "Length error") << green;
    // The length must be exact: a further byte is rejected even though the checksum is right.
    QTest::newRow("DISPENSE too long")
        << none << false << MdbBus::summed("0D 12 00") << QStringLiteral("DISPENSE<br>" I4 "Length error") << green;

    // Replies to EXPANSION.
    const QByteArray ident = MdbBus::hex("0F 00 0F");
    // The version is printed nibble by nibble, 95 10 as 9510. Features 0x00000003 sets bits 0 and
    // 1, which give the two lines. Padding spaces stay inside the brackets.
    QTest::newRow("identification")
        << ident << true
        << identificationReply("ABC", "000000012345", "MODEL-1     ", "95 10 00 00 00 03")
        << QStringLiteral("VMC Command Code Sub-Command Changer Response Data (EXPANSION)<br>" I4
                          "Manufacturer Code [ABC]<br>" I4 "Serial Number [000000012345]<br>" I4
                          "Model #/Tuning Revision [MODEL-1     ]<br>" I4 "Software Version [9510]<br>" I4
                          "Optional Features:<br>" I8 "Alternative Payout method<br>" I8
                          "Extended Diagnostic command supported")
        << green;
    // HTML characters become entities and the control bytes 01 and 7F become \x escapes, so device
    // text cannot alter the markup. Feature bits 4 to 7 have no name and lead to the fallback
    // line.
    QTest::newRow("identification text escaped, no features")
        << ident << true
        << identificationReply("<&>", QByteArray("SN\x01") + "        \x7F", "'M\"         ", "01 02 00 00 00 F0")
        << QStringLiteral("VMC Command Code Sub-Command Changer Response Data (EXPANSION)<br>" I4
                          "Manufacturer Code [&lt;&amp;&gt;]<br>" I4 "Serial Number [SN\\x01        \\x7F]<br>" I4
                          "Model #/Tuning Revision [&#39;M&quot;         ]<br>" I4 "Software Version [0102]<br>" I4
                          "Optional Features:<br>" I8 "No optional features supported.")
        << green;
    // The text fields are UTF-8; the cashless device's stay Latin-1.
    QTest::newRow("identification text read as UTF-8")
        << ident << true
        << identificationReply("\xC3\xA9X", "SN\xFF\xE2\x82\xAC\xC2\x85    ", "Caf\xC3\xA9 <b>   ",
                               "01 02 00 00 00 00")
        << QStringLiteral("VMC Command Code Sub-Command Changer Response Data (EXPANSION)<br>" I4
                          "Manufacturer Code [\u00e9X]<br>" I4 "Serial Number [SN\\xFF\u20ac\\xC2\\x85    ]<br>" I4
                          "Model #/Tuning Revision [Caf\u00e9 &lt;b&gt;   ]<br>" I4 "Software Version [0102]<br>" I4
                          "Optional Features:<br>" I8 "No optional features supported.")
        << green;
    // The model field ends with the first byte of a sequence; the software
    // version byte after it (0xA9) is no part of the text.
    QTest::newRow("identification sequence cut by the field's end")
        << ident << true
        << identificationReply("ABC", "000000012345", "MODEL-1    \xC3", "A9 10 00 00 00 00")
        << QStringLiteral("VMC Command Code Sub-Command Changer Response Data (EXPANSION)<br>" I4
                          "Manufacturer Code [ABC]<br>" I4 "Serial Number [000000012345]<br>" I4
                          "Model #/Tuning Revision [MODEL-1    \\xC3]<br>" I4 "Software Version [10910]<br>" I4
                          "Optional Features:<br>" I8 "No optional features supported.")
        << green;
    // mid(1) drops the leading A, which leaves 33 of the 34 bytes. The check byte was made with
    // the A included and no longer matches, so the mark appears, but with no title after it.
    QTest::newRow("identification of 33 bytes not decoded")
        << ident << true
        << identificationReply("ABC", "000000012345", "MODEL-1     ", "95 10 00 00 00 03").mid(1)
        << QStringLiteral(FCC) << green;

    const QByteArray diag = MdbBus::hex("0F 05 14");
    QTest::newRow("diagnostic one pair")
        << diag << true << MdbBus::summed("03 00")
        << QStringLiteral("Changer Diagnostic Status<br>" I4 "Status Code [03 / 00]: OK - Fully operational")
        << green;
    // The pairs are listed in the order of the reply, each on a line of its own.
    QTest::newRow("diagnostic two pairs")
        << diag << true << MdbBus::summed("03 00 11 10")
        << QStringLiteral("Changer Diagnostic Status<br>" I4 "Status Code [03 / 00]: OK - Fully operational<br>" I4
                          "Status Code [11 / 10]: Flight deck open")
        << green;
    // 11 would be the main code of a second pair. Without its sub-code it is dropped with no
    // notice, unlike a deposit cut off in a POLL reply.
    QTest::newRow("diagnostic odd byte ignored")
        << diag << true << MdbBus::summed("03 00 11")
        << QStringLiteral("Changer Diagnostic Status<br>" I4 "Status Code [03 / 00]: OK - Fully operational")
        << green;
    // A single byte makes no pair, so the title stands alone, without a length error.
    QTest::newRow("diagnostic no pairs")
        << diag << true << MdbBus::summed("07") << QStringLiteral("Changer Diagnostic Status") << green;
    // Seven pairs walk through the fallbacks. Main code 01 reads the same with the odd sub-code
    // 7F, 05 has a general fallback, 10 and 11 have their own, and 16 is not a known main code.
    QTest::newRow("diagnostic sub-codes and fallbacks")
        << diag << true << MdbBus::summed("01 7F 05 20 05 30 10 09 11 99 12 50 16 00")
        << QStringLiteral("Changer Diagnostic Status<br>" I4 "Status Code [01 / 7f]: Powering up<br>" I4
                          "Status Code [05 / 20]: New Inventory Information Available<br>" I4
                          "Status Code [05 / 30]: Unknown Sub-code<br>" I4
                          "Status Code [10 / 09]: Unknown General Error<br>" I4
                          "Status Code [11 / 99]: Unknown Discriminator Error<br>" I4
                          "Status Code [12 / 50]: Post gate sensor covered before gate opened<br>" I4
                          "Status Code [16 / 00]: Unknown Main Status Code")
        << green;

    // 03 00 would be a good diagnostic reply. It stays undecoded because the sub-command
    // remembered from the command is 01.
    QTest::newRow("reply to FEATURE ENABLE not decoded")
        << MdbBus::summed("0F 01 00 00 00 01") << true << MdbBus::summed("03 00") << QString() << green;
    // The red set by the command is still there after the reply, so an undecoded reply must not
    // turn the line green.
    QTest::newRow("reply to unknown sub-command not decoded, stays red")
        << MdbBus::hex("0F 02 11") << true << MdbBus::summed("03 00") << QString() << QStringLiteral("red");
}

// Plays the optional command and then the message, and compares the reading and colour after the
// last call.
void TestCoin::decoding()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, reply);
    QFETCH(QByteArray, data);
    QFETCH(QString, reading);
    QFETCH(QString, colour);

    // The host is declared first so that it outlives the MDB, which holds a pointer to it.
    FakeHost host;
    MDB mdb(&host);
    mdb.gap = 1;
    // The reading of the command is dropped on purpose. The call matters for what it leaves in
    // mdb, by which the next message is decoded.
    if (!command.isEmpty())
        mdb.interpretor(MdbBus::modes(int(command.size()), Mark::First), command);
    // The mark tells the interpreter the direction: First for a message from the VMC, Last for one
    // from the changer.
    const Mark mark = reply ? Mark::Last : Mark::First;
    QCOMPARE(mdb.interpretor(MdbBus::modes(int(data.size()), mark), data), reading);
    // lineColor is set during the call above, so it has to be read after it.
    QCOMPARE(QString(RecordText::colourName(mdb.lineColor)), colour);
}

// Rows for readings that depend on an earlier SETUP reply. They have no colour column, as the test
// compares the text alone.
void TestCoin::valuesOnceTheSetupIsSeen_data()
{
    QTest::addColumn<QByteArray>("setup"); // the changer's reply to SETUP
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reading");

    // Credits 1 2 5 10 20 50 100 200, then zeros; scaling 5, 2 decimals.
    const QByteArray setup = setupReply("18 40", "05");
    const QByteArray poll = MdbBus::hex("0B 0B");
    // Type 2 has credit 5; times the scaling 5 that is 25, and with two decimals 0.25. The 25
    // coins in the tube come from 0x19 and have nothing to do with it.
    QTest::newRow("deposit: credit 5 times 5")
        << setup << poll << true << MdbBus::summed("52 19")
        << QStringLiteral(POLL_TITLE "Coin Deposited - Routing: TUBES, Coin Type: 2, Coin Value: 0.25, "
                          "Coins in Tube: 25");
    // 0xF7 is seven coins of type 7. Credit 200 times 5 is 1000, or 10.00, and it is not
    // multiplied by the count.
    QTest::newRow("manual dispense: the value of one coin")
        << setup << poll << true << MdbBus::summed("F7 03")
        << QStringLiteral(POLL_TITLE "Coins Dispensed Manually - Count: 7, Coin Type: 7, Coin Value: 10.00, "
                          "Coins in Tube: 3");
    // Type 15 has credit 0. A value of 0.00 is still shown, since the setup is known; without a
    // setup the field is left out.
    QTest::newRow("deposit of a type without credit")
        << setup << poll << true << MdbBus::summed("4F 00")
        << QStringLiteral(POLL_TITLE "Coin Deposited - Routing: CASH BOX, Coin Type: 15, Coin Value: 0.00, "
                          "Coins in Tube: 0");
    // DISPENSE is a command, so there is none to send before it. 0x31 is three coins of type 1,
    // and credit 2 times 5 gives 0.10 for one coin.
    QTest::newRow("DISPENSE")
        << setup << QByteArray() << false << MdbBus::summed("0D 31")
        << QStringLiteral("DISPENSE<br>" I4 "Count: 3, Coin Type: 1, Coin Value: 0.10");
    // With 0 decimal places the value has no point: credit 200 times 1 reads 200.
    QTest::newRow("no decimal places, scaling 1")
        << MdbBus::summed("03 18 40 01 00 80 01 01 02 05 0A 14 32 64 C8 00 00 00 00 00 00 00 00")
        << poll << true << MdbBus::summed("57 01")
        << QStringLiteral(POLL_TITLE "Coin Deposited - Routing: TUBES, Coin Type: 7, Coin Value: 200, "
                          "Coins in Tube: 1");
    // The right check byte is 0x67. A SETUP reply with a bad checksum is still shown when it
    // arrives, but its values are not kept, so the deposit has no Coin Value.
    QTest::newRow("setup with checksum error not taken")
        << setupReply("18 40", "05").chopped(1) + MdbBus::hex("00") << poll << true << MdbBus::summed("52 19")
        << QStringLiteral(POLL_TITLE "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 25");
    // The checksum is right but there are just five data bytes, so nothing is kept from this reply
    // either.
    QTest::newRow("setup of the wrong length not taken")
        << MdbBus::summed("03 18 40 05 02") << poll << true << MdbBus::summed("52 19")
        << QStringLiteral(POLL_TITLE "Coin Deposited - Routing: TUBES, Coin Type: 2, Coins in Tube: 25");
}

// A good SETUP reply gives the coin values of the later POLL replies and
// DISPENSE commands.
void TestCoin::valuesOnceTheSetupIsSeen()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, command);
    QFETCH(bool, reply);
    QFETCH(QByteArray, data);
    QFETCH(QString, reading);
    FakeHost host;
    MDB mdb(&host);
    mdb.gap = 1;
    const QByteArray setupCommand = MdbBus::hex("09 09");
    // The command must come first, or the reply would not be known as one to SETUP. The 2 is the
    // length of setupCommand and has to change with it.
    mdb.interpretor(MdbBus::modes(2, Mark::First), setupCommand);
    // The reading is not checked here; decoding() covers it. What counts is the setup that mdb
    // keeps, or refuses, for the message below.
    mdb.interpretor(MdbBus::modes(int(setup.size()), Mark::Last), setup);
    // Skipped for DISPENSE, which is itself the message under test.
    if (!command.isEmpty())
        mdb.interpretor(MdbBus::modes(int(command.size()), Mark::First), command);
    const Mark mark = reply ? Mark::Last : Mark::First;
    QCOMPARE(mdb.interpretor(MdbBus::modes(int(data.size()), mark), data), reading);
}

void TestCoin::diagnosticStatusOfNoBytes()
{
    // Calls the decoder directly, because even the shortest reply in the rows above brings one
    // data byte and a check byte. Without any bytes it must return the title and read nothing.
    QCOMPARE(DecoderRun::readingHtml(Coin::changerDiagnosticStatus, QByteArray()),
             QStringLiteral("Changer Diagnostic Status"));
}

// Creates a QCoreApplication without the GUI part, so the test needs no display.
QTEST_GUILESS_MAIN(TestCoin)
#include "tst_coin.moc"
