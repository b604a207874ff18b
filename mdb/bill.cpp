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
        return QStringLiteral("Bill Routing: %1, Bill Type: %2<br>")
            .arg(nameOf(billRouting, (b >> 4) & 7, ""))
            .arg(b & 0x0F);
    }
    if ((b & 0xE0) == 0x40)
        return QStringLiteral("Attempts While Disabled: %1<br>").arg(b & 0x1F);
    return nameOf(pollStatus, b, "Unknown Status") + QLatin1String("<br>");
}

// "[n] " for every set bit of a 16-bit mask, bit 0 first.
QString bitList(quint16 mask)
{
    QString list;
    for (int bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit))
            list += QStringLiteral("[%1] ").arg(bit);
    }
    return list;
}

QString countryCode(unsigned char hi, unsigned char lo)
{
    const QString format = (hi >> 4)
        ? QStringLiteral("Country/Currency Code ISO 4217 [%1%2%3]<br>")
        : QStringLiteral("Country/Currency Code International Telephone Code [%1%2%3]<br>");
    return indent4() + format.arg(hi & 0x0F).arg(lo >> 4).arg(lo & 0x0F);
}

QString billCredits(const unsigned char *credits)
{
    QString text = QStringLiteral("%1Bill Type Credits:<br>%2").arg(indent4(), indent8());
    for (int i = 0; i < 16; ++i) {
        text += QStringLiteral("[%1] ").arg(credits[i], 2, 10, QLatin1Char('0'));
        if (i == 7)
            text += QStringLiteral("<br>%1").arg(indent8());
    }
    return text;
}

} // namespace

QString Bill::setup(const unsigned char *data, int count)
{
    QString text = QStringLiteral("Bill Validator Setup Information<br>");
    if (count != 27)
        return text + QLatin1String("Length error"); // this reply's error has no indent
    text += QStringLiteral("%1Bill Validator Feature Level [%2]<br>").arg(indent4()).arg(data[0]);
    text += countryCode(data[1], data[2]);
    text += QStringLiteral("%1Bill Scaling Factor [%2]<br>").arg(indent4()).arg(be16(data + 3));
    text += QStringLiteral("%1Decimal Places [%2]<br>").arg(indent4()).arg(data[5]);
    text += QStringLiteral("%1Stacker Capacity [%2]<br>").arg(indent4()).arg(be16(data + 6));
    text += QStringLiteral("%1Bill Security Levels [%2]<br>").arg(indent4()).arg(be16(data + 8));
    text += QStringLiteral("%1Escrow Capability [%2]<br>").arg(indent4(), yesNo(data[10] == 0xFF));
    text += billCredits(data + 11);
    return text; // ends with "] ": this decoder is not trimmed
}

QString Bill::poll(const unsigned char *data, int count)
{
    QString text = QStringLiteral("POLL Status<br>");
    if (count == 0)
        return text + QStringLiteral("%1ACK (No activity)").arg(indent4());
    if (count > 16)
        return text + lengthError();
    for (int i = 0; i < count; ++i)
        text += indent4() + pollLine(data[i]);
    return trimmed(text);
}

QString Bill::security(const unsigned char *data, int count)
{
    QString text = QStringLiteral("SECURITY<br>");
    if (count != 2)
        return text + lengthError();
    text += QStringLiteral("%1Bill Types with High Security:<br>").arg(indent4());
    text += indent8() + bitList(be16(data));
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
        text += QStringLiteral("%1Enabled Bill Types:<br>").arg(indent4());
        text += indent8() + bitList(enabled) + QLatin1String("<br>");
    } else {
        text += QStringLiteral("%1Action: Bill Validator Disabled<br>").arg(indent4());
    }
    if (escrow) {
        text += QStringLiteral("%1Escrow Enabled Bill Types:<br>").arg(indent4());
        text += indent8() + bitList(escrow);
    } else {
        text += QStringLiteral("%1Action: Escrow are disabled<br>").arg(indent4());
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
    text += QStringLiteral("%1Action: %2<br>").arg(indent4(), QLatin1String(action));
    return trimmed(text);
}

QString Bill::stacker(const unsigned char *data, int count)
{
    QString text = QStringLiteral("STACKER Status<br>");
    if (count != 2)
        return text + lengthError();
    text += QStringLiteral("%1Stacker Full Flag: %2<br>").arg(indent4(), yesNo(data[0] & 0x80));
    text += QStringLiteral("%1Number of Bills in Stacker: %2<br>")
                .arg(indent4())
                .arg(((data[0] & 0x7F) << 8) | data[1]);
    return trimmed(text);
}
