/*
 * Feeds raw bytes to the bill validator decoders and compares the HTML text they return, down to
 * the last break and space. A data function adds rows of a name, the bytes in hex and the expected
 * text; the test function of the same name hands its decoder to verify(), which checks it against
 * the row. A number at the end of a row is the byte count to pass, which is how negative counts
 * are tested. No row depends on another, but addColumns() has to come before the first addRow().
 */
#include "mdb/bill.h"

#include "support/decoderrun.h"

#include <QtTest>

using namespace DecoderRun;

// Qt Test pairs the slots by name: poll_data() fills the table, then poll() runs once per row.
// Renaming one of a pair without the other parts the test from its rows.
class TestBill : public QObject
{
    Q_OBJECT

private slots:
    void setup_data();
    void setup() { verify(Bill::setup); }
    void poll_data();
    void poll() { verify(Bill::poll); }
    void security_data();
    void security() { verify(Bill::security); }
    void billType_data();
    void billType() { verify(Bill::billType); }
    void escrow_data();
    void escrow() { verify(Bill::escrow); }
    void stacker_data();
    void stacker() { verify(Bill::stacker); }
    void expansion_data();
    void expansion() { verify(Bill::expansion); }
    void identification_data();
    void identification() { verify(Bill::identification); }
    void identificationWithOptions_data();
    void identificationWithOptions() { verify(Bill::identificationWithOptions); }
};

// A literal, so that the compiler joins it to the text behind it. The break belongs to the title
// because a length error is printed right after it.
#define SETUP_TITLE "Bill Validator Setup Information<br>"

void TestBill::setup_data()
{
    addColumns();
    // 27 bytes, with two-byte numbers high byte first, so 01F4 is a capacity of 500. The first
    // digit of 1840 picks ISO 4217 and the other three print as 840. Credits are binary and print
    // in at least two decimal digits: 0A gives [10], C8 gives [200].
    addRow("ISO currency, escrow 0xFF, two rows of credits",
           "01 1840 0005 02 01F4 FFFF FF 0102050A14326400 00000000000000C8",
           SETUP_TITLE I4 "Bill Validator Feature Level [1]<br>"
           I4 "Country/Currency Code ISO 4217 [840]<br>"
           I4 "Bill Scaling Factor [5]<br>"
           I4 "Decimal Places [2]<br>"
           I4 "Stacker Capacity [500]<br>"
           I4 "Bill Security Levels [65535]<br>"
           I4 "Escrow Capability [Yes]<br>"
           I4 "Bill Type Credits:<br>"
           I8 "[01] [02] [05] [10] [20] [50] [100] [00] <br>"
           I8 "[00] [00] [00] [00] [00] [00] [00] [200] ");
    // A first currency digit of 0 picks the telephone code, whose leading zeros stay. Escrow 01
    // gives No, so a nonzero byte is not enough for Yes.
    addRow("telephone code 000, escrow 0x01 is No, credits all zero",
           "02 0000 0001 00 0000 0000 01 0000000000000000 0000000000000000",
           SETUP_TITLE I4 "Bill Validator Feature Level [2]<br>"
           I4 "Country/Currency Code International Telephone Code [000]<br>"
           I4 "Bill Scaling Factor [1]<br>"
           I4 "Decimal Places [0]<br>"
           I4 "Stacker Capacity [0]<br>"
           I4 "Bill Security Levels [0]<br>"
           I4 "Escrow Capability [No]<br>"
           I4 "Bill Type Credits:<br>"
           I8 "[00] [00] [00] [00] [00] [00] [00] [00] <br>"
           I8 "[00] [00] [00] [00] [00] [00] [00] [00] ");
    // Currency digits are printed nibble by nibble in decimal: A, B and C of 1ABC become 10, 11
    // and 12, joined to 101112. Security 0102 gives 258; with the bytes swapped it would be 513.
    addRow("nibbles above 9 print as two digits",
           "FF 1ABC FFFF FF FFFF 0102 00 FFFFFFFFFFFFFFFF 0909090909090909",
           SETUP_TITLE I4 "Bill Validator Feature Level [255]<br>"
           I4 "Country/Currency Code ISO 4217 [101112]<br>"
           I4 "Bill Scaling Factor [65535]<br>"
           I4 "Decimal Places [255]<br>"
           I4 "Stacker Capacity [65535]<br>"
           I4 "Bill Security Levels [258]<br>"
           I4 "Escrow Capability [No]<br>"
           I4 "Bill Type Credits:<br>"
           I8 "[255] [255] [255] [255] [255] [255] [255] [255] <br>"
           I8 "[09] [09] [09] [09] [09] [09] [09] [09] ");
    // One credit byte is missing and no field is printed at all, so the length has to be checked
    // before the first line is written.
    addRow("26 bytes rejected",
           "01 1840 0005 02 01F4 FFFF FF 0102050A14326400 000000000000C8",
           SETUP_TITLE "Length error");
    addRow("28 bytes rejected, not cut",
           "01 1840 0005 02 01F4 FFFF FF 0102050A14326400 00000000000000C8 00",
           SETUP_TITLE "Length error");
    addRow("count 0", "", SETUP_TITLE "Length error");
    addRow("count -1", "", SETUP_TITLE "Length error", -1);
}

#define POLL_TITLE "POLL Status<br>"

void TestBill::poll_data()
{
    addColumns();
    // Status bytes are decoded in turn and joined by breaks, with none after the last. 81 has its
    // top bit set, so bits 4 to 6 give the routing, 0, and the low four bits the bill type, 1.
    addRow("disabled then bill stacked", "09 81",
           POLL_TITLE I4 "Validator Disabled<br>" I4 "Bill Routing: BILL STACKED, Bill Type: 1");
    addRow("every named status", "01 02 03 04 05 06 07 08 09 0A 0B 0C",
           POLL_TITLE I4 "Defective Motor<br>" I4 "Sensor Problem<br>" I4 "Validator Busy<br>"
           I4 "ROM Checksum Error<br>" I4 "Validator Jammed<br>" I4 "Validator Reset<br>"
           I4 "Bill Removed<br>" I4 "Cashbox Out of Position<br>" I4 "Validator Disabled<br>"
           I4 "Invalid Escrow Request<br>" I4 "Bill Rejected<br>" I4 "Possible Credited Bill Removal");
    // 80 to F3 go through the routings 0 to 7; F3 is routing 7 with type 3. From 40 to 5F the low
    // five bits count attempts, so 5F gives 31. The five unknown values lie outside both ranges
    // and outside the named codes 01 to 0C.
    addRow("16 bytes: every routing, attempts and unknown values",
           "80 9F A5 B0 C0 D0 E0 F3 40 5F 60 00 0D 3F 7F 0C",
           POLL_TITLE I4 "Bill Routing: BILL STACKED, Bill Type: 0<br>"
           I4 "Bill Routing: ESCROW POSITION, Bill Type: 15<br>"
           I4 "Bill Routing: BILL RETURNED, Bill Type: 5<br>"
           I4 "Bill Routing: BILL TO RECYCLER, Bill Type: 0<br>"
           I4 "Bill Routing: DISABLED BILL REJECTED, Bill Type: 0<br>"
           I4 "Bill Routing: BILL TO RECYCLER (MANUAL FILL), Bill Type: 0<br>"
           I4 "Bill Routing: MANUAL DISPENSE, Bill Type: 0<br>"
           I4 "Bill Routing: TRANSFERRED FROM RECYCLER TO CASHBOX, Bill Type: 3<br>"
           I4 "Attempts While Disabled: 0<br>"
           I4 "Attempts While Disabled: 31<br>"
           I4 "Unknown Status<br>" I4 "Unknown Status<br>" I4 "Unknown Status<br>"
           I4 "Unknown Status<br>" I4 "Unknown Status<br>"
           I4 "Possible Credited Bill Removal");
    addRow("17 bytes rejected", "80 9F A5 B0 C0 D0 E0 F3 40 5F 60 00 0D 3F 7F 0C 09",
           POLL_TITLE I4 "Length error");
    addRow("single 0x00 is unknown", "00", POLL_TITLE I4 "Unknown Status");
    addRow("count 0 is ACK", "", POLL_TITLE I4 "ACK (No activity)");
    // A negative count gives neither the ACK line nor an error, and the title loses its break, so
    // POLL_TITLE does not fit here.
    addRow("count -1 gives the title alone", "", "POLL Status", -1);
}

#define SECURITY_TITLE "SECURITY<br>"

void TestBill::security_data()
{
    addColumns();
    // The bytes form the mask 8005. Its bits are listed from the lowest up with a space after each
    // number, the last one included.
    addRow("bits 0, 2 and 15", "80 05",
           SECURITY_TITLE I4 "Bill Types with High Security:<br>" I8 "[0] [2] [15] ");
    addRow("mask 0 leaves an empty list", "00 00",
           SECURITY_TITLE I4 "Bill Types with High Security:<br>" I8);
    addRow("1 byte rejected", "80", SECURITY_TITLE I4 "Length error");
    addRow("3 bytes rejected", "80 05 00", SECURITY_TITLE I4 "Length error");
    addRow("count -1", "", SECURITY_TITLE I4 "Length error", -1);
}

#define BILL_TYPE_TITLE "BILL TYPE<br>"

void TestBill::billType_data()
{
    addColumns();
    // The first two bytes are the mask of enabled bills, 0005 for bills 0 and 2; the last two are
    // the escrow mask. When that is 0, an action line takes the place of its list.
    addRow("bills 0 and 2 enabled, escrow off", "00 05 00 00",
           BILL_TYPE_TITLE I4 "Enabled Bill Types:<br>" I8 "[0] [2] <br>" I4 "Action: Escrow are disabled");
    // The masks are read independently: bill 0 is listed for escrow although the first mask
    // enables bill 15 alone.
    addRow("bill 15 enabled, bill 0 with escrow", "80 00 00 01",
           BILL_TYPE_TITLE I4 "Enabled Bill Types:<br>" I8 "[15] <br>"
           I4 "Escrow Enabled Bill Types:<br>" I8 "[0] ");
    addRow("both masks 0", "00 00 00 00",
           BILL_TYPE_TITLE I4 "Action: Bill Validator Disabled<br>" I4 "Action: Escrow are disabled");
    addRow("3 bytes rejected", "00 05 00", BILL_TYPE_TITLE I4 "Length error");
    addRow("5 bytes rejected", "00 05 00 00 00", BILL_TYPE_TITLE I4 "Length error");
    addRow("count -1", "", BILL_TYPE_TITLE I4 "Length error", -1);
}

#define ESCROW_TITLE "Escrow Status<br>"

void TestBill::escrow_data()
{
    addColumns();
    addRow("0x00 returns", "00", ESCROW_TITLE I4 "Action: Return bill in escrow position");
    addRow("0x01 stacks", "01", ESCROW_TITLE I4 "Action: Stack the bill");
    addRow("0x03 stacks", "03", ESCROW_TITLE I4 "Action: Stack the bill");
    // 02 has its lowest bit clear like 00, yet it is not taken as a return.
    addRow("0x02 is reserved", "02", ESCROW_TITLE I4 "Action: Invalid / Reserved value");
    addRow("2 bytes rejected", "01 00", ESCROW_TITLE I4 "Length error");
    // Here an empty message is an error, while for poll it means ACK.
    addRow("count 0", "", ESCROW_TITLE I4 "Length error");
    addRow("count -1", "", ESCROW_TITLE I4 "Length error", -1);
}

#define STACKER_TITLE "STACKER Status<br>"

void TestBill::stacker_data()
{
    addColumns();
    // The top bit is the full flag and the other 15 bits are the count: 812C is 8000 plus 012C,
    // which is 300.
    addRow("full with 300 bills", "81 2C",
           STACKER_TITLE I4 "Stacker Full Flag: Yes<br>" I4 "Number of Bills in Stacker: 300");
    addRow("not full with 32767 bills", "7F FF",
           STACKER_TITLE I4 "Stacker Full Flag: No<br>" I4 "Number of Bills in Stacker: 32767");
    addRow("1 byte rejected", "81", STACKER_TITLE I4 "Length error");
    addRow("3 bytes rejected", "81 2C 00", STACKER_TITLE I4 "Length error");
    addRow("count -1", "", STACKER_TITLE I4 "Length error", -1);
}

#define EXPANSION "EXPANSION / "

void TestBill::expansion_data()
{
    addColumns();
    // Code 01 is absent because its text goes on after the name; it has rows of its own below.
    const struct
    {
        const char *code;
        const char *name;
    } names[] = {
        {"00", "LEVEL 1 IDENTIFICATION"}, {"02", "IDENTIFICATION WITH OPTION BITS"},
        {"03", "RECYCLER SETUP"}, {"04", "RECYCLER ENABLE"}, {"05", "BILL DISPENSE STATUS"},
        {"06", "DISPENSE BILL"}, {"07", "DISPENSE VALUE"}, {"08", "PAYOUT STATUS"},
        {"09", "PAYOUT VALUE POLL"}, {"0A", "PAYOUT CANCEL"}, {"FA", "FTL REQ TO RCV"},
        {"FB", "FTL RETRY / DENY"}, {"FC", "FTL SEND BLOCK"}, {"FD", "FTL OK TO SEND"},
        {"FE", "FTL REQ TO SEND"}, {"FF", "DIAGNOSTICS"},
    };
    for (const auto &n : names) {
        // Kept in a variable because constData() points into its buffer, which has to live until
        // addRow() returns.
        const QByteArray expected = QByteArray(EXPANSION) + n.name;
        addRow(qPrintable(QStringLiteral("0x%1 %2").arg(n.code, n.name)), n.code, expected.constData());
    }
    addRow("0x03 with its data still by name", "03 FF FF 00 00", EXPANSION "RECYCLER SETUP");
    addRow("0x0B unknown", "0B", EXPANSION "unknow subcommand 0x0b");
    addRow("0xF9 unknown", "F9", EXPANSION "unknow subcommand 0xf9");
    // With no data counted, the decoder still looks at the first byte, which in an empty message
    // is the check byte.
    addRow("count 0 reads the check byte", "37", EXPANSION "unknow subcommand 0x37", 0);
    addRow("count -1 counts as 0x00", "", EXPANSION "LEVEL 1 IDENTIFICATION", -1);
    // Four option bytes follow the sub-command, high byte first. In 00000003, bit 0 stands for the
    // file transport layer and bit 1 for recycling.
    addRow("FEATURE ENABLE both bits", "01 00000003",
           EXPANSION "FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8
           "File Transport Layer (FTL) supported<br>" I8 "Bill Recycling supported");
    addRow("FEATURE ENABLE higher bits not shown", "01 FFFFFFFC",
           EXPANSION "FEATURE ENABLE<br>" I4 "Optional Features Enable:<br>" I8 "No features enabled.");
    addRow("FEATURE ENABLE 3 bytes", "01 000000", EXPANSION "FEATURE ENABLE<br>" I4 "Length error");
    addRow("FEATURE ENABLE 5 bytes", "01 0000000000", EXPANSION "FEATURE ENABLE<br>" I4 "Length error");
}

#define ID_TITLE "Bill Validator Identification<br>"
// 3 + 12 + 12 + 2 = 29 bytes: manufacturer, serial number, model and version. Rows for longer
// messages append more hex to this literal.
#define ID_FIELDS "414243 313233343536373839303132 4D4F44454C2D3220202020 20 9510"
// Ends without a break, as the 29-byte text does; rows with options add the break themselves.
#define ID_LINES I4 "Manufacturer Code [ABC]<br>" I4 "Serial Number [123456789012]<br>" \
    I4 "Model #/Tuning Revision [MODEL-2     ]<br>" I4 "Software Version [9510]"

void TestBill::identification_data()
{
    addColumns();
    addRow("29 bytes", ID_FIELDS, ID_TITLE ID_LINES);
    // Characters special to HTML become entities, and the control bytes 01 and 7F become visible
    // escapes, while padding spaces stay. Version digits print like those of the currency, so ABCD
    // gives 10111213.
    addRow("text escaped, nibbles above 9 in decimal",
           "3C2622 01534E20202020202020207F 274D22202020202020202020 ABCD",
           ID_TITLE I4 "Manufacturer Code [&lt;&amp;&quot;]<br>" I4
           "Serial Number [\\x01SN        \\x7F]<br>" I4
           "Model #/Tuning Revision [&#39;M&quot;         ]<br>" I4 "Software Version [10111213]");
    addRow("28 bytes rejected", "414243 313233343536373839303132 4D4F44454C2D3220202020 20 95",
           ID_TITLE I4 "Length error");
    addRow("30 bytes rejected", ID_FIELDS "00", ID_TITLE I4 "Length error");
    addRow("33 bytes rejected: that layout has its own sub-command", ID_FIELDS "00000003",
           ID_TITLE I4 "Length error");
    addRow("count -1", "", ID_TITLE I4 "Length error", -1);
}

void TestBill::identificationWithOptions_data()
{
    addColumns();
    addRow("33 bytes, both features", ID_FIELDS "00000003",
           ID_TITLE ID_LINES "<br>" I4 "Optional Features:<br>" I8 "File Transport Layer (FTL) supported<br>" I8
           "Bill Recycling supported");
    addRow("33 bytes, recycling only", ID_FIELDS "00000002",
           ID_TITLE ID_LINES "<br>" I4 "Optional Features:<br>" I8 "Bill Recycling supported");
    // Bit 31 has no name, so this mask reads like one with no options.
    addRow("33 bytes, none", ID_FIELDS "80000000",
           ID_TITLE ID_LINES "<br>" I4 "Optional Features:<br>" I8 "No optional features supported.");
    addRow("32 bytes rejected", ID_FIELDS "000000", ID_TITLE I4 "Length error");
    addRow("34 bytes rejected", ID_FIELDS "0000000300", ID_TITLE I4 "Length error");
    // The two identification decoders do not take each other's length: 29 bytes fail here, 33
    // bytes fail there.
    addRow("29 bytes rejected", ID_FIELDS, ID_TITLE I4 "Length error");
    addRow("count 0", "", ID_TITLE I4 "Length error");
}

// Runs without an application object. The moc output has to be included below because the Q_OBJECT
// class is defined in this source file.
QTEST_APPLESS_MAIN(TestBill)
#include "tst_bill.moc"
