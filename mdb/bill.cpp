/*
 * Turns the data bytes of bill validator messages into indented text in a Reading. Each decoder
 * appends its title first and then checks the byte count, so a message of the wrong length still
 * shows what it was, followed by a length error. Only after that check are the fields read at
 * fixed offsets. The helpers in the unnamed namespace write the parts that need bit work, and no
 * state is kept between calls.
 */
#include "mdb/bill.h"

#include "mdb/decoderfields.h"

using namespace DecoderFields;

namespace {

// Status bytes of a POLL reply with bit 7 clear, other than 0x40-0x5F.
const NamedValue pollStatus[] = {
    {0x01, "Defective Motor"},
    {0x02, "Sensor Problem"},
    {0x03, "Validator Busy"},
    {0x04, "ROM Checksum Error"},
    {0x05, "Validator Jammed"},
    {0x06, "Validator Reset"},
    {0x07, "Bill Removed"},
    {0x08, "Cashbox Out of Position"},
    {0x09, "Validator Disabled"},
    {0x0A, "Invalid Escrow Request"},
    {0x0B, "Bill Rejected"},
    {0x0C, "Possible Credited Bill Removal"},
};

// Bits 6-4 of a POLL status byte with bit 7 set.
const NamedValue billRouting[] = {
    {0, "BILL STACKED"},
    {1, "ESCROW POSITION"},
    {2, "BILL RETURNED"},
    {3, "BILL TO RECYCLER"},
    {4, "DISABLED BILL REJECTED"},
    {5, "BILL TO RECYCLER (MANUAL FILL)"},
    {6, "MANUAL DISPENSE"},
    {7, "TRANSFERRED FROM RECYCLER TO CASHBOX"},
};

// The order of the tests matters: bit 7 marks a bill event, then the top three bits 010 mark a
// counter, and what remains is looked up as a plain status. 0x93 gives routing 1 (ESCROW POSITION)
// and bill type 3; 0x45 gives 5 attempts while disabled.
void appendPollLine(QString &out, unsigned char b)
{
    if (b & 0x80) {
        out += u"Bill Routing: " % nameOf(billRouting, (b >> 4) & 7, "") % u", Bill Type: " % decimal(b & 0x0F)
            % u'\n';
    } else if ((b & 0xE0) == 0x40) {
        out += u"Attempts While Disabled: " % decimal(b & 0x1F) % u'\n';
    } else {
        out += nameOf(pollStatus, b, "Unknown Status") % u'\n';
    }
}

// "[n] " for every set bit of a 16-bit mask, bit 0 first, at the end of out.
void appendBitList(QString &out, quint16 mask)
{
    for (int bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit))
            out += u'[' % decimal(bit) % u"] ";
    }
}

// The high nibble of the first byte only picks the label; the other three nibbles are the digits
// of the code. 0x18 0x40 is labelled ISO 4217 and shows 840, while 0x00 0x01 is labelled as a
// telephone code and shows 001.
void countryCode(Reading &r, unsigned char hi, unsigned char lo)
{
    const char *label = (hi >> 4) ? "Country/Currency Code ISO 4217"
                                  : "Country/Currency Code International Telephone Code";
    detailWritten(r, label, u" [", [=](QString &out) {
        out += decimal(hi & 0x0F) % decimal(lo >> 4) % decimal(lo & 0x0F);
    }, u"]");
}

// Reads 16 bytes without a check of its own, so the caller must have verified the length. The
// values are shown as sent, not multiplied by the scaling factor, in two rows of eight.
void billCredits(Reading &r, const unsigned char *credits)
{
    r.text += indent4() % u"Bill Type Credits:\n" % indent8();
    for (int i = 0; i < 16; ++i) {
        r.text += u'[' % decimal(credits[i], 2, u'0') % u"] ";
        if (i == 7)
            r.text += u'\n' % indent8();
    }
}

} // namespace

QString Bill::statusName(unsigned char status)
{
    // The empty fallback lets a caller tell an unnamed byte from a named one, where the POLL text
    // shows "Unknown Status" instead.
    return nameOf(pollStatus, status, "");
}

void Bill::setup(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Bill Validator Setup Information\n"));
    // The 27 bytes are the 11 before the credits (offsets 0 to 10) and one credit for each of 16
    // bill types (11 to 26).
    if (count != 27)
        return unindentedLengthError(r); // this reply's error has no indent
    bracket(r, "Bill Validator Feature Level", data[0]);
    countryCode(r, data[1], data[2]);
    bracket(r, "Bill Scaling Factor", be16(data + 3));
    bracket(r, "Decimal Places", data[5]);
    bracket(r, "Stacker Capacity", be16(data + 6));
    bracket(r, "Bill Security Levels", be16(data + 8));
    bracket(r, "Escrow Capability", yesNo(data[10] == 0xFF));
    billCredits(r, data + 11); // ends with "] ": this decoder is not trimmed
}

void Bill::poll(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("POLL Status\n"));
    // An empty reply is a normal answer here, not a length error, and data is not read for it.
    if (count == 0) {
        r.text += indent4() % u"ACK (No activity)";
        return;
    }
    if (count > 16)
        return lengthError(r);
    // One reply can carry several events, up to 16. Each byte is decoded by itself and gets its
    // own line, in the order received.
    for (int i = 0; i < count; ++i) {
        r.append(indent4());
        appendPollLine(r.text, data[i]);
    }
    trim(r);
}

void Bill::security(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("SECURITY\n"));
    if (count != 2)
        return lengthError(r);
    r.text += indent4() % u"Bill Types with High Security:\n";
    r.append(indent8());
    // Bit n of the mask stands for bill type n, so a mask of 0x0005 lists [0] [2]. The list leaves
    // a space at its end, which is why trim follows.
    appendBitList(r.text, be16(data));
    trim(r);
}

void Bill::billType(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("BILL TYPE\n"));
    if (count != 4)
        return lengthError(r);
    const quint16 enabled = be16(data);
    const quint16 escrow = be16(data + 2);
    // The two masks are reported independently: with no bill type enabled, the escrow part is
    // still written from its own mask.
    if (enabled) {
        r.text += indent4() % u"Enabled Bill Types:\n";
        r.append(indent8());
        appendBitList(r.text, enabled);
        // The list itself ends without a line break, so this one puts the escrow part on a line of
        // its own.
        r.text += u'\n';
    } else {
        r.text += indent4() % u"Action: Bill Validator Disabled\n";
    }
    if (escrow) {
        r.text += indent4() % u"Escrow Enabled Bill Types:\n";
        r.append(indent8());
        appendBitList(r.text, escrow);
    } else {
        r.text += indent4() % u"Action: Escrow are disabled\n";
    }
    trim(r);
}

void Bill::escrow(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("Escrow Status\n"));
    if (count != 1)
        return lengthError(r);
    // Zero is tested first, then bit 0 alone decides: 0x01 and 0x03 both read as stack, while an
    // even value other than zero, such as 0x02, is reported as invalid.
    const char *action = data[0] == 0x00 ? "Return bill in escrow position"
                         : (data[0] & 0x01) ? "Stack the bill"
                                            : "Invalid / Reserved value";
    labelled(r, "Action", QLatin1String(action));
    trim(r);
}

void Bill::stacker(Reading &r, const unsigned char *data, int count)
{
    r.append(QLatin1String("STACKER Status\n"));
    if (count != 2)
        return lengthError(r);
    labelled(r, "Stacker Full Flag", yesNo(data[0] & 0x80));
    // Bit 7 of the first byte is the full flag and must be masked out of the 15-bit count. 0x81
    // 0x2C means full, with (1 << 8) | 0x2C = 300 bills.
    labelled(r, "Number of Bills in Stacker", ((data[0] & 0x7F) << 8) | data[1]);
    trim(r);
}
