#include "mdb/coin.h"
#include "mdb/mdb.h"
#include "support/fakehost.h"
#include "support/mdbbus.h"

#include <QtTest>

#define I4 "&nbsp;&nbsp;&nbsp;&nbsp;"
#define I8 I4 I4
#define FCC "<span style='color: red;'>FCC err </span>"
#define ROW8(c) c c c c c c c c
#define ZEROS I8 ROW8("[0] ") "<br>" I8 ROW8("[0] ")
#define ONES I8 ROW8("[1] ") "<br>" I8 ROW8("[1] ")

using Mark = MdbBus::Mark;

namespace {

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
    const QByteArray text = QByteArray("03 ") + country + " " + scale
        + " 02 80 01 01 02 05 0A 14 32 64 C8 00 00 00 00 00 00 00 00";
    return MdbBus::summed(text.constData());
}

QByteArray identificationReply(const QByteArray &manufacturer, const QByteArray &serial,
                               const QByteArray &model, const char *versionAndFeatures)
{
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
    void diagnosticStatusOfNoBytes();
};

void TestCoin::decoding_data()
{
    QTest::addColumn<QByteArray>("command"); // VMC command sent first; empty: none
    QTest::addColumn<bool>("reply");         // the message is the changer's reply
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("colour");

    const QByteArray none;
    const QString green = QStringLiteral("green");

    // COIN TYPE: both words bit 15 first.
    QTest::newRow("COIN TYPE all enabled none manual")
        << none << false << MdbBus::summed("0C FF FF 00 00")
        << QStringLiteral("COIN TYPE<br>" I4 "Coin Enable Status:<br>" ONES "<br>" I4
                          "Manual Dispense Enable Status:<br>" ZEROS)
        << green;
    QTest::newRow("COIN TYPE bit 0 last, bit 15 first")
        << none << false << MdbBus::summed("0C 00 01 80 00")
        << QStringLiteral("COIN TYPE<br>" I4 "Coin Enable Status:<br>" I8 ROW8("[0] ") "<br>" I8
                          "[0] [0] [0] [0] [0] [0] [0] [1] <br>" I4
                          "Manual Dispense Enable Status:<br>" I8 "[1] [0] [0] [0] [0] [0] [0] [0] <br>" I8
                          ROW8("[0] "))
        << green;
    QTest::newRow("COIN TYPE too short")
        << none << false << MdbBus::summed("0C 00 01")
        << QStringLiteral("COIN TYPE<br>" I4 "Length error") << green;
    QTest::newRow("COIN TYPE command byte alone")
        << none << false << MdbBus::hex("0C") << QStringLiteral(FCC "COIN TYPE<br>" I4 "Length error")
        << green;

    // EXPANSION commands.
    QTest::newRow("EXPANSION IDENTIFICATION")
        << none << false << MdbBus::hex("0F 00 0F") << QStringLiteral("EXPANSION / IDENTIFICATION")
        << green;
    QTest::newRow("EXPANSION alone counts as sub-command 0")
        << none << false << MdbBus::hex("0F") << QStringLiteral(FCC "EXPANSION / IDENTIFICATION")
        << green;
    QTest::newRow("EXPANSION SEND DIAGNOSTIC STATUS")
        << none << false << MdbBus::hex("0F 05 14")
        << QStringLiteral("EXPANSION / SEND DIAGNOSTIC STATUS") << green;
    QTest::newRow("EXPANSION sub-command 0x02 unknown, red")
        << none << false << MdbBus::hex("0F 02 11")
        << QStringLiteral("EXPANSION / unknow subcommand 0x02") << QStringLiteral("red");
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
    QTest::newRow("FEATURE ENABLE mask 0x000000F0")
        << none << false << MdbBus::summed("0F 01 00 00 00 F0")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8
                          "No features enabled.")
        << green;
    QTest::newRow("FEATURE ENABLE mask 0xFFFFFFFF")
        << none << false << MdbBus::summed("0F 01 FF FF FF FF")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8
                          "Alternative Payout method<br>" I8 "Extended Diagnostic command supported<br>" I8
                          "Controlled Manual Fill and Payout commands supported<br>" I8
                          "File Transport Layer (FTL) supported")
        << green;
    QTest::newRow("FEATURE ENABLE too short")
        << none << false << MdbBus::summed("0F 01 00 00")
        << QStringLiteral("EXPANSION / FEATURE ENABLE<br>" I4 "Length error") << green;

    // Replies to SETUP.
    const QByteArray setup = MdbBus::hex("09 09");
    QTest::newRow("setup International Telephone Code 001")
        << setup << true << setupReply("00 01", "0A")
        << setupText("International Telephone Code [001]", "0a") << green;
    QTest::newRow("setup ISO 4217 840")
        << setup << true << setupReply("18 40", "64") << setupText("ISO 4217 [840]", "64") << green;
    QTest::newRow("setup ISO 4217 000")
        << setup << true << setupReply("10 00", "01") << setupText("ISO 4217 [000]", "01") << green;
    QTest::newRow("setup nibbles above 9 in decimal")
        << setup << true << setupReply("0F AB", "05")
        << setupText("International Telephone Code [151011]", "05") << green;
    QTest::newRow("setup reply of 23 bytes not decoded")
        << setup << true << MdbBus::summed(setupReply("00 01", "0A").left(22).toHex(' ').constData())
        << QString() << green;
    QTest::newRow("setup reply with checksum error")
        << setup << true << setupReply("00 01", "0A").chopped(1) + MdbBus::hex("00")
        << QStringLiteral(FCC) + setupText("International Telephone Code [001]", "0a") << green;

    // Replies to TUBE STATUS.
    const QByteArray tube = MdbBus::hex("0A 0A");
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
    QTest::newRow("JUST RESET") << poll << true << MdbBus::hex("0B 0B") << QStringLiteral("JUST RESET")
                                << green;
    QTest::newRow("JUST RESET with checksum error")
        << poll << true << MdbBus::hex("0B 0C") << QStringLiteral(FCC "JUST RESET") << green;
    QTest::newRow("other POLL reply not decoded")
        << poll << true << MdbBus::summed("0B 45") << QString() << green;

    // Replies to EXPANSION.
    const QByteArray ident = MdbBus::hex("0F 00 0F");
    QTest::newRow("identification")
        << ident << true
        << identificationReply("ABC", "000000012345", "MODEL-1     ", "95 10 00 00 00 03")
        << QStringLiteral("VMC Command Code Sub-Command Changer Response Data (EXPANSION)<br>" I4
                          "Manufacturer Code [ABC]<br>" I4 "Serial Number [000000012345]<br>" I4
                          "Model #/Tuning Revision [MODEL-1     ]<br>" I4 "Software Version [9510]<br>" I4
                          "Optional Features:<br>" I8 "Alternative Payout method<br>" I8
                          "Extended Diagnostic command supported")
        << green;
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
    QTest::newRow("identification of 33 bytes not decoded")
        << ident << true
        << identificationReply("ABC", "000000012345", "MODEL-1     ", "95 10 00 00 00 03").mid(1)
        << QStringLiteral(FCC) << green;

    const QByteArray diag = MdbBus::hex("0F 05 14");
    QTest::newRow("diagnostic one pair")
        << diag << true << MdbBus::summed("03 00")
        << QStringLiteral("Changer Diagnostic Status<br>" I4 "Status Code [03 / 00]: OK - Fully operational")
        << green;
    QTest::newRow("diagnostic two pairs")
        << diag << true << MdbBus::summed("03 00 11 10")
        << QStringLiteral("Changer Diagnostic Status<br>" I4 "Status Code [03 / 00]: OK - Fully operational<br>" I4
                          "Status Code [11 / 10]: Flight deck open")
        << green;
    QTest::newRow("diagnostic odd byte ignored")
        << diag << true << MdbBus::summed("03 00 11")
        << QStringLiteral("Changer Diagnostic Status<br>" I4 "Status Code [03 / 00]: OK - Fully operational")
        << green;
    QTest::newRow("diagnostic no pairs")
        << diag << true << MdbBus::summed("07") << QStringLiteral("Changer Diagnostic Status") << green;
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

    QTest::newRow("reply to FEATURE ENABLE not decoded")
        << MdbBus::summed("0F 01 00 00 00 01") << true << MdbBus::summed("03 00") << QString() << green;
    QTest::newRow("reply to unknown sub-command not decoded, stays red")
        << MdbBus::hex("0F 02 11") << true << MdbBus::summed("03 00") << QString() << QStringLiteral("red");
}

void TestCoin::decoding()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, reply);
    QFETCH(QByteArray, data);
    QFETCH(QString, reading);
    QFETCH(QString, colour);

    FakeHost host;
    MDB mdb(&host);
    mdb.gap = 1;
    if (!command.isEmpty())
        mdb.interpretor(MdbBus::modes(int(command.size()), Mark::First), command);
    const Mark mark = reply ? Mark::Last : Mark::First;
    QCOMPARE(mdb.interpretor(MdbBus::modes(int(data.size()), mark), data), reading);
    QCOMPARE(mdb.lineColor, colour);
}

void TestCoin::diagnosticStatusOfNoBytes()
{
    QCOMPARE(Coin::changerDiagnosticStatus(QByteArray()), QStringLiteral("Changer Diagnostic Status"));
}

QTEST_GUILESS_MAIN(TestCoin)
#include "tst_coin.moc"
