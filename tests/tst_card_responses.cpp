/*
 * Feeds reply bytes written as hex to the cashless device's decoders and compares the HTML text
 * they return. Qt Test pairs each slot with the slot of the same name plus _data, which fills a
 * table first; the test slot then runs once per row. The poll table goes through Card::poll, which
 * picks the sub-decoder from the first byte. The second table bypasses that choice and hands each
 * sub-decoder an empty array, to pin down what happens when the length check fails.
 */
#include "mdb/card.h"

#include "support/decoderrun.h"

#include <QtTest>

using namespace DecoderRun;

// Lets the decoder's function pointer travel in a QVariant, which addColumn and QFETCH need. It
// has to stand outside any namespace, before the first use, with the type's full name.
Q_DECLARE_METATYPE(DecoderRun::Decoder)

// The cashless device's replies to POLL, decoded through Card::poll exactly as
// the interpreter calls it (all reply bytes but the check byte), and every
// sub-decoder called directly without data.
class TestCardResponses : public QObject
{
    Q_OBJECT

private slots:
    void poll_data();
    void poll() { verify(Card::poll); }
    void decoderWithoutData_data();
    void decoderWithoutData();
};

// The titles must stay macros: they join with I4, I8 and the row's text as adjacent string
// literals, which constants could not do.
#define CONFIG_TITLE "Reader Config Data<br>"
#define SESSION_TITLE "Begin Session<br>"
#define APPROVED_TITLE "Vend Approved<br>"
#define ID_TITLE "Peripheral ID<br>"

void TestCardResponses::poll_data()
{
    // The columns have to exist before the first row is added.
    addColumns();
    addRow("just reset", "00", "Just Reset");
    addRow("vend denied", "06", "VEND DENIED");
    // The two bytes after the code leave the text unchanged.
    addRow("end session with bytes after it", "07 00 00", "END SESSION");
    addRow("unknown code 0x02", "02 00", I4 "Unknown Subcommand: 0x02");
    addRow("unknown code 0x04", "04", I4 "Unknown Subcommand: 0x04");
    addRow("unknown code 0x08", "08", I4 "Unknown Subcommand: 0x08");
    // The code is printed with lower-case hex digits, so 1A reads 0x1a.
    addRow("unknown code 0x1A", "1A 00 00", I4 "Unknown Subcommand: 0x1a");
    // The wording follows the high nibble of the error byte, 8 for a reader failure, while the
    // whole byte is printed.
    addRow("malfunction: reader failure", "0A 83", "Malfunction/Error<br>" I4 "Error Code: 0x83 - Reader failure");
    addRow("malfunction: unassigned kind", "0A 61 00", "Malfunction/Error<br>" I4 "Error Code: 0x61 - Unassigned");
    addRow("malfunction: no code", "0A", "Malfunction/Error<br>" I4 "Length error");

    // Options 0x09 is binary 1001: bit 0 is restore funds and bit 3 cash sale. The leading digit 1
    // of 1840 selects the ISO wording, and the digit is printed with the rest.
    addRow("reader config: level 2, ISO 1840, restore and cash sale", "01 02 1840 01 02 05 09",
           CONFIG_TITLE I4 "Reader Feature Level [2] - Supports advanced features<br>"
           I4 "ISO 4217 Currency Code [1840]<br>" I4 "Scale Factor [1]<br>" I4 "Decimal Places [2]<br>"
           I4 "Application Maximum Response Time [5 s]<br>" I4 "Miscellaneous Options:<br>"
           I8 "Restore funds: Yes<br>" I8 "Multivend capable: No<br>" I8 "Has display: No<br>"
           I8 "Supports VEND/CASH SALE: Yes");
    // A leading digit 0 selects the telephone wording. Options 0xF0 sets the four bits that have
    // no line here, so each option reads No.
    addRow("reader config: level 0, telephone 0fff, high option bits only", "01 00 0FFF 00 00 00 F0",
           CONFIG_TITLE I4 "Reader Feature Level [0] - Unknown feature level<br>"
           I4 "International Telephone Code [0fff]<br>" I4 "Scale Factor [0]<br>" I4 "Decimal Places [0]<br>"
           I4 "Application Maximum Response Time [0 s]<br>" I4 "Miscellaneous Options:<br>"
           I8 "Restore funds: No<br>" I8 "Multivend capable: No<br>" I8 "Has display: No<br>"
           I8 "Supports VEND/CASH SALE: No");
    // Options 0x06 sets bits 1 and 2, multivend and display. The ninth byte, AA, is ignored: eight
    // is a minimum, not an exact count.
    addRow("reader config: level 1, ISO 1000, extra byte ignored", "01 01 1000 64 03 FF 06 AA",
           CONFIG_TITLE I4 "Reader Feature Level [1] - No advanced features<br>"
           I4 "ISO 4217 Currency Code [1000]<br>" I4 "Scale Factor [100]<br>" I4 "Decimal Places [3]<br>"
           I4 "Application Maximum Response Time [255 s]<br>" I4 "Miscellaneous Options:<br>"
           I8 "Restore funds: No<br>" I8 "Multivend capable: Yes<br>" I8 "Has display: Yes<br>"
           I8 "Supports VEND/CASH SALE: No");
    addRow("reader config: level 3, telephone 0001, all options", "01 03 0001 01 02 0A 0F",
           CONFIG_TITLE I4 "Reader Feature Level [3] - Level 2+ with optional features<br>"
           I4 "International Telephone Code [0001]<br>" I4 "Scale Factor [1]<br>" I4 "Decimal Places [2]<br>"
           I4 "Application Maximum Response Time [10 s]<br>" I4 "Miscellaneous Options:<br>"
           I8 "Restore funds: Yes<br>" I8 "Multivend capable: Yes<br>" I8 "Has display: Yes<br>"
           I8 "Supports VEND/CASH SALE: Yes");
    // One byte short of eight. The title is still printed, but no field is.
    addRow("reader config: count 7 rejected", "01 02 1840 01 02 05", CONFIG_TITLE I4 "Length error");

    addRow("begin session: funds 500, media 0x1234", "03 01F4 00001234 00 00 00",
           SESSION_TITLE I4 "Funds Available (scaled): 500<br>" I4 "Payment Media ID: 0x00001234<br>"
           I4 "Payment Type: 0x00<br>" I4 "Payment Data: Z9=0, Z10=0");
    // 0xFFFF and 0xFFFFFFFF are markers, not values. The last two bytes are shown in decimal: 0C
    // is 12 and 22 is 34.
    addRow("begin session: funds 0xFFFF, media 0xFFFFFFFF", "03 FFFF FFFFFFFF 41 0C 22",
           SESSION_TITLE I4 "Funds Available: Not yet determined<br>" I4 "Payment Media ID: Unknown<br>"
           I4 "Payment Type: 0x41<br>" I4 "Payment Data: Z9=12, Z10=34");
    // 0xFFFE is a second marker for the funds, but one below the media marker is an ordinary ID.
    addRow("begin session: funds 0xFFFE, media 0xFFFFFFFE, extra bytes ignored",
           "03 FFFE FFFFFFFE 80 FF 01 0000",
           SESSION_TITLE I4 "Funds Available: Max (FFFEh)<br>" I4 "Payment Media ID: 0xfffffffe<br>"
           I4 "Payment Type: 0x80<br>" I4 "Payment Data: Z9=255, Z10=1");
    addRow("begin session: funds 0xFFFD is a plain value", "03 FFFD 00000000 00 00 00",
           SESSION_TITLE I4 "Funds Available (scaled): 65533<br>" I4 "Payment Media ID: 0x00000000<br>"
           I4 "Payment Type: 0x00<br>" I4 "Payment Data: Z9=0, Z10=0");
    // Between the short form of 3 bytes and the full one of 10 nothing is accepted; 9 and 4 test
    // both ends of that gap.
    addRow("begin session: count 9 rejected", "03 01F4 00001234 00 00", SESSION_TITLE I4 "Length error");
    // The level 1 form: response code and funds, no payment media.
    addRow("begin session: level 1, funds 500", "03 01F4", SESSION_TITLE I4 "Funds Available (scaled): 500");
    addRow("begin session: level 1, funds not yet determined", "03 FFFF",
           SESSION_TITLE I4 "Funds Available: Not yet determined");
    addRow("begin session: count 4 rejected", "03 01F4 00", SESSION_TITLE I4 "Length error");
    addRow("begin session: count 2 rejected", "03 01", SESSION_TITLE I4 "Length error");

    addRow("vend approved: amount 0", "05 0000", APPROVED_TITLE I4 "Vend Amount (scaled): 0");
    addRow("vend approved: amount 500, extra byte ignored", "05 01F4 00",
           APPROVED_TITLE I4 "Vend Amount (scaled): 500");
    // 0xFFFF means a token here, although the same value in Begin Session means undetermined
    // funds.
    addRow("vend approved: token", "05 FFFF", APPROVED_TITLE I4 "Vend Amount: Electronic token used");
    addRow("vend approved: count 2 rejected", "05 00", APPROVED_TITLE I4 "Length error");

    // The 30 bytes are the code, 3 for the manufacturer, 12 each for serial and model, and 2 for
    // the version. Padding spaces are kept, and each version nibble becomes one part: 1209 reads
    // 1.2.0.9.
    addRow("peripheral ID: fields, version 1.2.0.9",
           "09 585959 202031323334353637383930 43522D353030302020202020 1209",
           ID_TITLE I4 "Manufacturer Code: XYY<br>" I4 "Serial Number:   1234567890<br>"
           I4 "Model Number: CR-5000     <br>" I4 "Software Version: 1.2.0.9");
    // NUL bytes come out as \x00 and 3C 3E as HTML entities, so neither cuts the text short nor
    // turns into markup. The four FF bytes past the thirtieth are ignored.
    addRow("peripheral ID: NUL padding visible, count 34 shows 30",
           "09 000000 413C3E000000000000000000 444444444444444444444444 0000 FFFFFFFF",
           ID_TITLE I4 "Manufacturer Code: \\x00\\x00\\x00<br>"
           I4 "Serial Number: A&lt;&gt;\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00<br>"
           I4 "Model Number: DDDDDDDDDDDD<br>" I4 "Software Version: 0.0.0.0");
    // C3 A9 would be a single letter in UTF-8; in Latin-1 it stays two characters.
    addRow("peripheral ID: fields read as Latin-1, not UTF-8",
           "09 C3A958 202020202020202020202020 20202020202020202020C3A9 1209",
           ID_TITLE I4 "Manufacturer Code: \u00c3\u00a9X<br>" I4 "Serial Number:             <br>"
           I4 "Model Number:           \u00c3\u00a9<br>" I4 "Software Version: 1.2.0.9");
    addRow("peripheral ID: count 29 rejected",
           "09 585959 202031323334353637383930 43522D353030302020202020 12",
           ID_TITLE I4 "Length error");

    // The interpreter always passes the response code; a bare call has none.
    addRow("count 0: no response code", "", I4 "Length error");
}

void TestCardResponses::decoderWithoutData_data()
{
    QTest::addColumn<Decoder>("decoder");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // The title is what each decoder writes before it finds the data too short.
    const struct
    {
        const char *name;
        Decoder decoder;
        const char *title;
    } decoders[] = {
        {"setupConfigData", setupConfigData, "Setup Config Data<br>"},
        {"setupMaxMinPrice", setupMaxMinPrice, "Setup Max/Min Prices<br>"},
        {"vendRequest", vendRequest, "Vend Request<br>"},
        {"vendSuccess", vendSuccess, "Vend Success<br>"},
        {"expansionRequestID", expansionRequestID, "Expansion Request ID<br>"},
        {"expansionOptionalFeature", expansionOptionalFeature, "Expansion Optional Feature Bit Enable<br>"},
        {"readerConfigData", readerConfigData, "Reader Config Data<br>"},
        {"beginSession", beginSession, "Begin Session<br>"},
        {"vendApproved", vendApproved, "Vend Approved<br>"},
        {"peripheralID", peripheralID, "Peripheral ID<br>"},
        {"malfunction", malfunction, "Malfunction/Error<br>"},
    };
    for (const auto &d : decoders) {
        // A check for exactly zero would let -1 through, so both counts are tried on every
        // decoder.
        for (int count : {0, -1}) {
            QTest::addRow("%s, count %d", d.name, count)
                << d.decoder << count << QString::fromLatin1(d.title) + QLatin1String(I4 "Length error");
        }
    }
}

void TestCardResponses::decoderWithoutData()
{
    QFETCH(Decoder, decoder);
    QFETCH(int, count);
    QFETCH(QString, expected);
    // The count is passed apart from the array, which is what allows -1 with an empty array.
    QCOMPARE(decodeExact(decoder, QByteArray(), count), expected);
}

QTEST_APPLESS_MAIN(TestCardResponses)
#include "tst_card_responses.moc"
