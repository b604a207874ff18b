/*
 * Checks, row by row, the text that Card::setup, Card::vend and Card::expansion give for the data
 * bytes of a command. A row holds a name, the bytes in hex, the expected text and, for the
 * shortest frames, an explicit count; each test slot hands its dispatcher to the shared verify().
 * The first byte selects the subcommand and the fields after it sit at fixed positions. A message
 * too short for its fields is expected to give the subcommand's title and then a length error.
 */
#include "mdb/card.h"

#include "support/decoderrun.h"

#include <QtTest>

using namespace DecoderRun;

// The controller's SETUP, VEND and EXPANSION commands to the cashless device,
// decoded through their dispatchers exactly as the interpreter calls them:
// the bytes after the command byte, without the check byte.
class TestCardCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: setup() runs once for each row of setup_data(),
    // so the two must be renamed together.
    void setup_data();
    void setup() { verify(Card::setup); }
    void vend_data();
    void vend() { verify(Card::vend); }
    void expansion_data();
    void expansion() { verify(Card::expansion); }
};

// The titles are macros, not constants, so that the compiler can join them with I4 and the
// literals beside them into one string.
#define CONFIG_TITLE "Setup Config Data<br>"
#define PRICES_TITLE "Setup Max/Min Prices<br>"

void TestCardCommands::setup_data()
{
    // Qt Test needs a table's columns defined before its first row.
    addColumns();
    addRow("config data: level 2, 16x2 full ASCII display", "00 02 10 02 01",
           CONFIG_TITLE I4 "VMC Feature Level : 2 VMC capable and willing to perform advanced features<br>"
           I4 "Columns on Display : 16<br>" I4 "Rows on Display : 2<br>"
           I4 "Display Information : 0x01<br>" I4 "Display Type: 0x00<br>"
           I4 "Display Format: Full ASCII");
    addRow("config data: level 1, numeric display", "00 01 08 01 00",
           CONFIG_TITLE I4 "VMC Feature Level : 1 VMC not capable / advanced features not supported<br>"
           I4 "Columns on Display : 8<br>" I4 "Rows on Display : 1<br>"
           I4 "Display Information : 0x00<br>" I4 "Display Type: 0x00<br>"
           I4 "Display Format: Numbers, uppercase letters, blank, decimal point");
    // The display byte holds two fields: 0x09 is 00001 001 in binary, so the upper five bits give
    // type 1 and the lower three give format 1, full ASCII.
    addRow("config data: level 3, display type 1", "00 03 20 04 09",
           CONFIG_TITLE I4 "VMC Feature Level : 3 VMC supports level 02 + optional expansion features<br>"
           I4 "Columns on Display : 32<br>" I4 "Rows on Display : 4<br>"
           I4 "Display Information : 0x09<br>" I4 "Display Type: 0x01<br>"
           I4 "Display Format: Full ASCII");
    // 0xFA splits into 11111 and 010: type 0x1f, the largest that five bits hold, and format 2,
    // which has no meaning assigned.
    addRow("config data: level 0, display 0xFA, sixth byte ignored", "00 00 FF 00 FA 01",
           CONFIG_TITLE I4 "VMC Feature Level : Unknown Feature Level<br>"
           I4 "Columns on Display : 255<br>" I4 "Rows on Display : 0<br>"
           I4 "Display Information : 0xfa<br>" I4 "Display Type: 0x1f<br>"
           I4 "Display Format: Unused / Unassigned");
    addRow("config data: level 4 is unknown", "00 04 00 00 07",
           CONFIG_TITLE I4 "VMC Feature Level : Unknown Feature Level<br>"
           I4 "Columns on Display : 0<br>" I4 "Rows on Display : 0<br>"
           I4 "Display Information : 0x07<br>" I4 "Display Type: 0x00<br>"
           I4 "Display Format: Unused / Unassigned");
    // The subcommand and its four fields need five bytes; the title is still written before the
    // error.
    addRow("config data: 4 bytes rejected", "00 02 10 02", CONFIG_TITLE I4 "Length error");
    addRow("prices: 500 and 10", "01 01F4 000A",
           PRICES_TITLE I4 "Maximum Price (scaled): 500<br>" I4 "Minimum Price (scaled): 10");
    // The two prices mark "unknown" differently: 0xFFFF for the maximum, 0 for the minimum. This
    // row and the next swap the markers to show that each is a plain number in the other field.
    addRow("prices: maximum 0 shown, minimum 0 unknown", "01 0000 0000",
           PRICES_TITLE I4 "Maximum Price (scaled): 0<br>" I4 "Minimum Price: Unknown");
    addRow("prices: maximum 0xFFFF unknown, minimum 0xFFFF shown", "01 FFFF FFFF",
           PRICES_TITLE I4 "Maximum Price: Unknown<br>" I4 "Minimum Price (scaled): 65535");
    // The maximum comes from the first two bytes, 0000, and the minimum from the next two, 01F4 =
    // 500; the last four bytes are not looked at.
    addRow("prices: 32-bit form read with the 16-bit layout", "01 0000 01F4 0000 000A",
           PRICES_TITLE I4 "Maximum Price (scaled): 0<br>" I4 "Minimum Price (scaled): 500");
    addRow("prices: 4 bytes rejected", "01 01F4 00", PRICES_TITLE I4 "Length error");
    addRow("unknown subcommand 0x02", "02", I4 "Unknown Subcommand: 0x02");
    addRow("unknown subcommand 0xAB", "AB 00 00 00 00", I4 "Unknown Subcommand: 0xab");
    // Command byte and check byte only: position 0 holds the check byte,
    // which is read as the subcommand.
    addRow("count 0: check byte 0x11 read as subcommand", "11", I4 "Unknown Subcommand: 0x11", 0);
    // With no bytes at all the outcome is that of subcommand 00 cut short, not an unknown
    // subcommand.
    addRow("count -1: command byte alone", "", CONFIG_TITLE I4 "Length error", -1);
}

#define REQUEST_TITLE "Vend Request<br>"
#define SUCCESS_TITLE "Vend Success<br>"

void TestCardCommands::vend_data()
{
    addColumns();
    addRow("request: price 100, item 12", "00 0064 000C",
           REQUEST_TITLE I4 "Item Price (scaled): 100<br>" I4 "Item Number: 12");
    // 0xFFFF is special for the item number only; as a price it is an ordinary 65535.
    addRow("request: price 0xFFFF plain, item 0xFFFF undefined", "00 FFFF FFFF",
           REQUEST_TITLE I4 "Item Price (scaled): 65535<br>" I4 "Item Number: Undefined / Not Implemented");
    // The price is taken from 0000 and the item from 0064 = 100, so the 000C at the end goes
    // unread.
    addRow("request: 32-bit form read with the 16-bit layout", "00 0000 0064 000C",
           REQUEST_TITLE I4 "Item Price (scaled): 0<br>" I4 "Item Number: 100");
    addRow("request: 4 bytes rejected", "00 0064 00", REQUEST_TITLE I4 "Length error");
    addRow("cancel", "01", "VEND CANCEL");
    // Cancel has no fields, so its length is not checked and extra bytes change nothing.
    addRow("cancel with a byte more", "01 00", "VEND CANCEL");
    addRow("success: item 300", "02 012C", SUCCESS_TITLE I4 "Item Number: 300 (0x012c)");
    addRow("success: item 0", "02 0000", SUCCESS_TITLE I4 "Item Number: 0 (0x0000)");
    // The wording for an undefined item differs from that of the vend request, and a byte beyond
    // the three needed is ignored.
    addRow("success: item 0xFFFF undefined", "02 FFFF 00", SUCCESS_TITLE I4 "Item Number: Undefined (FFFFh)");
    addRow("success: 2 bytes rejected", "02 01", SUCCESS_TITLE I4 "Length error");
    addRow("failure", "03", "VEND FAILURE");
    addRow("session complete", "04", "SESSION COMPLETE");
    addRow("unknown subcommand 0x05", "05", I4 "Unknown Subcommand: 0x05");
    addRow("unknown subcommand 0x06", "06 00 00", I4 "Unknown Subcommand: 0x06");
    // An MDB check byte is the sum of the bytes before it, so for a command byte sent alone it
    // repeats that byte, here 0x13.
    addRow("count 0: check byte 0x13 read as subcommand", "13", I4 "Unknown Subcommand: 0x13", 0);
    addRow("count 0: a check byte 0x01 reads as cancel", "01", "VEND CANCEL", 0);
    addRow("count -1: command byte alone", "", REQUEST_TITLE I4 "Length error", -1);
}

#define REQUEST_ID_TITLE "Expansion Request ID<br>"
#define FEATURE_TITLE "Expansion Optional Feature Bit Enable<br>"

void TestCardCommands::expansion_data()
{
    addColumns();
    // The layout is 1 subcommand byte, 3 for the manufacturer, 12 each for serial and model
    // number, and 2 for the version: 30 in all. The padding spaces are kept, and the version gives
    // one number per nibble, 0x0123 becoming 0.1.2.3.
    addRow("request ID: padded fields, version 0.1.2.3",
           "00 414243 303030303030303132333435 4D4F44454C2D372020202020 0123",
           REQUEST_ID_TITLE I4 "Manufacturer Code: ABC<br>" I4 "Serial Number: 000000012345<br>"
           I4 "Model Number: MODEL-7     <br>" I4 "Software Version: 0.1.2.3");
    // Markup, quotes, NUL, C0, DEL and C1 bytes from a device never reach the
    // log as they are; printable Latin-1 stays, and "%" is no placeholder.
    addRow("request ID: fields escaped, version nibbles above 9, extra bytes ignored",
           "00 3C623E 61266222632764001F7F85E9 2532253120262061A0202020 FABC 01020304",
           REQUEST_ID_TITLE I4 "Manufacturer Code: &lt;b&gt;<br>"
           I4 "Serial Number: a&amp;b&quot;c&#39;d\\x00\\x1F\\x7F\\x85\u00e9<br>"
           I4 "Model Number: %2%1 &amp; a\u00a0   <br>" I4 "Software Version: 15.10.11.12");
    // One byte short of the 30: half a version is not decoded, and neither are the complete fields
    // before it.
    addRow("request ID: 29 bytes rejected",
           "00 414243 303030303030303132333435 4D4F44454C2D372020202020 01",
           REQUEST_ID_TITLE I4 "Length error");
    // The mask is sent with its highest byte first: 00000103 is 0x100 + 0x02 + 0x01, so bits 8, 1
    // and 0 are set. Features are listed from bit 0 upwards.
    addRow("optional features: bits 0, 1 and 8", "04 00000103",
           FEATURE_TITLE I4 "Enabled Features:<br>" I8 "File Transport Layer supported<br>"
           I8 "32 bit monetary format<br>" I8 "Allow 'Coupon' feature");
    // Bit 1 chooses between two lines, 32 bit when set and 16 bit when clear, so even an empty
    // mask lists a format.
    addRow("optional features: mask 0 shows the 16-bit format", "04 00000000",
           FEATURE_TITLE I4 "Enabled Features:<br>" I8 "16 bit monetary format");
    addRow("optional features: all bits, 10 to 31 not examined", "04 FFFFFFFF",
           FEATURE_TITLE I4 "Enabled Features:<br>" I8 "File Transport Layer supported<br>"
           I8 "32 bit monetary format<br>" I8 "Enable multi currency / multi lingual<br>"
           I8 "Enable negative vend<br>" I8 "Enable data entry<br>"
           I8 "Enable 'Always Idle' state<br>" I8 "Allow 'Remote Vend' feature<br>"
           I8 "Allow 'Basket / Partial Refund / Options Price' feature<br>"
           I8 "Allow 'Coupon' feature<br>" I8 "Allow 'Ask Begin Session' feature");
    // 0xFFFFFC00 leaves bits 0 to 9 clear, so the result equals that of mask 0.
    addRow("optional features: bits 10 to 31 alone", "04 FFFFFC00",
           FEATURE_TITLE I4 "Enabled Features:<br>" I8 "16 bit monetary format");
    addRow("optional features: 4 bytes rejected", "04 000001", FEATURE_TITLE I4 "Length error");
    addRow("unknown subcommand 0x01", "01 00", I4 "Unknown Subcommand: 0x01");
    addRow("unknown subcommand 0xFF", "FF", I4 "Unknown Subcommand: 0xff");
    addRow("count 0: check byte 0x17 read as subcommand", "17", I4 "Unknown Subcommand: 0x17", 0);
    addRow("count -1: command byte alone", "", REQUEST_ID_TITLE I4 "Length error", -1);
}

// This main creates no QCoreApplication, so code tested here must not depend on an application
// object or its event loop.
QTEST_APPLESS_MAIN(TestCardCommands)
#include "tst_card_commands.moc"
