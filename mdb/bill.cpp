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

QString pollLine(unsigned char b)
{
    if (b & 0x80) {
        return u"Bill Routing: " % nameOf(billRouting, (b >> 4) & 7, "") % u", Bill Type: "
            % decimal(b & 0x0F) % u"<br>";
    }
    if ((b & 0xE0) == 0x40)
        return u"Attempts While Disabled: " % decimal(b & 0x1F) % u"<br>";
    return nameOf(pollStatus, b, "Unknown Status") % u"<br>";
}

// "[n] " for every set bit of a 16-bit mask, bit 0 first.
QString bitList(quint16 mask)
{
    QString list;
    for (int bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit))
            list += u'[' % decimal(bit) % u"] ";
    }
    return list;
}

QString countryCode(unsigned char hi, unsigned char lo)
{
    const QStringView label = (hi >> 4)
        ? QStringView(u"Country/Currency Code ISO 4217 [")
        : QStringView(u"Country/Currency Code International Telephone Code [");
    return indent4() % label % decimal(hi & 0x0F) % decimal(lo >> 4) % decimal(lo & 0x0F) % u"]<br>";
}

QString billCredits(const unsigned char *credits)
{
    QString text = indent4() % u"Bill Type Credits:<br>" % indent8();
    for (int i = 0; i < 16; ++i) {
        text += u'[' % decimal(credits[i], 2, u'0') % u"] ";
        if (i == 7)
            text += u"<br>" % indent8();
    }
    return text;
}

} // namespace

QString Bill::setup(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Bill Validator Setup Information<br>");
    if (count != 27)
        return text + QLatin1String("Length error"); // this reply's error has no indent
    text += indent4() % u"Bill Validator Feature Level [" % decimal(data[0]) % u"]<br>";
    text += countryCode(data[1], data[2]);
    text += indent4() % u"Bill Scaling Factor [" % decimal(be16(data + 3)) % u"]<br>";
    text += indent4() % u"Decimal Places [" % decimal(data[5]) % u"]<br>";
    text += indent4() % u"Stacker Capacity [" % decimal(be16(data + 6)) % u"]<br>";
    text += indent4() % u"Bill Security Levels [" % decimal(be16(data + 8)) % u"]<br>";
    text += indent4() % u"Escrow Capability [" % yesNo(data[10] == 0xFF) % u"]<br>";
    text += billCredits(data + 11);
    return text; // ends with "] ": this decoder is not trimmed
}

QString Bill::poll(const unsigned char *data, int count)
{
    QString text = QStringLiteral("POLL Status<br>");
    if (count == 0)
        return text % indent4() % u"ACK (No activity)";
    if (count > 16)
        return text + lengthError();
    for (int i = 0; i < count; ++i)
        text += indent4() % pollLine(data[i]);
    return trimmed(text);
}

QString Bill::security(const unsigned char *data, int count)
{
    QString text = QStringLiteral("SECURITY<br>");
    if (count != 2)
        return text + lengthError();
    text += indent4() % u"Bill Types with High Security:<br>";
    text += indent8() % bitList(be16(data));
    return trimmed(text);
}

QString Bill::billType(const unsigned char *data, int count)
{
    QString text = QStringLiteral("BILL TYPE<br>");
    if (count != 4)
        return text + lengthError();
    const quint16 enabled = be16(data);
    const quint16 escrow = be16(data + 2);
    if (enabled) {
        text += indent4() % u"Enabled Bill Types:<br>";
        text += indent8() % bitList(enabled) % u"<br>";
    } else {
        text += indent4() % u"Action: Bill Validator Disabled<br>";
    }
    if (escrow) {
        text += indent4() % u"Escrow Enabled Bill Types:<br>";
        text += indent8() % bitList(escrow);
    } else {
        text += indent4() % u"Action: Escrow are disabled<br>";
    }
    return trimmed(text);
}

QString Bill::escrow(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Escrow Status<br>");
    if (count != 1)
        return text + lengthError();
    const char *action = data[0] == 0x00 ? "Return bill in escrow position"
                         : (data[0] & 0x01) ? "Stack the bill"
                                            : "Invalid / Reserved value";
    text += indent4() % u"Action: " % QLatin1String(action) % u"<br>";
    return trimmed(text);
}

QString Bill::stacker(const unsigned char *data, int count)
{
    QString text = QStringLiteral("STACKER Status<br>");
    if (count != 2)
        return text + lengthError();
    text += indent4() % u"Stacker Full Flag: " % yesNo(data[0] & 0x80) % u"<br>";
    text += indent4() % u"Number of Bills in Stacker: " % decimal(((data[0] & 0x7F) << 8) | data[1])
        % u"<br>";
    return trimmed(text);
}
