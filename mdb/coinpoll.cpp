// The coin changer's POLL activities and the VMC's DISPENSE: what went in,
// what came out and what the changer reports about itself.
#include "mdb/coin.h"

#include "mdb/decoderfields.h"
#include "mdb/mdbfacts.h"

using namespace DecoderFields;
using MdbFacts::CoinActivity;

namespace {

// Bits 5-4 of a deposited coin's activity byte.
const NamedValue coinRouting[] = {
    {Mdb::CashBox, "CASH BOX"},
    {Mdb::Tubes, "TUBES"},
    {Mdb::NotUsed, "NOT USED"},
    {Mdb::Rejected, "REJECTED"},
};

// Status activities 0000XXXX.
const NamedValue changerStatus[] = {
    {1, "Escrow Request"},
    {2, "Changer Payout Busy"},
    {3, "No Credit (coin validated but did not reach the credit point)"},
    {4, "Defective Tube Sensor"},
    {5, "Double Arrival"},
    {6, "Acceptor Unplugged"},
    {7, "Tube Jam"},
    {8, "ROM Checksum Error"},
    {9, "Coin Routing Error"},
    {10, "Changer Busy"},
    {11, "Changer Was Reset"},
    {12, "Coin Jam"},
    {13, "Possible Credited Coin Removal"},
};

// Named once because complete and incomplete activities start with the same title.
const char *const DepositedTitle = "Coin Deposited";
const char *const DispensedTitle = "Coins Dispensed Manually";

// The value of a coin type ("0.20") once the setup gives the coin's credit.
QString coinValue(quint8 type, const Mdb::Setup *setup)
{
    // An empty text is the sign for "not known", which coinValuePart tests before it adds
    // anything.
    if (!setup || !setup->hasCredits)
        return QString();
    // The mask keeps the index within 0 to 15, whatever type is passed in.
    return MdbFacts::money(setup->credits[type & 0x0F], setup->scaling, setup->decimals);
}

// The parts of an activity's line are written straight into the reading,
// each with its field, in the order the line shows them.

// ", Coin Value: 0.20" where the value is known.
void coinValuePart(Reading &r, quint8 type, const Mdb::Setup *setup)
{
    const QString value = coinValue(type, setup);
    // Without a value, both the text and the field are left out, so the line simply goes on with
    // its next part.
    if (value.isEmpty())
        return;
    r.addField(QLatin1String("Coin Value"), value);
    r.text += u", Coin Value: " % value;
}

// "<lead>N" with N's field.
void number(Reading &r, QStringView lead, const char *name, qint64 value)
{
    // Kept in a named variable because the view passed to addField refers to its characters.
    const MonitorText::DecimalText text = decimal(value);
    r.text += lead % text;
    r.addField(QLatin1String(name), text.view(), value);
}

void countAndType(Reading &r, quint8 count, quint8 type, const Mdb::Setup *setup)
{
    // Shared by manual payouts in a POLL reply and the DISPENSE command, so both word the count,
    // type and value alike.
    number(r, u"Count: ", "Count", count);
    number(r, u", Coin Type: ", "Coin Type", type);
    coinValuePart(r, type, setup);
}

void statusLine(Reading &r, quint8 type)
{
    // Status codes fit in four bits, so a larger value is no status at all: 0x25 reads "Unknown
    // Activity", while 0x00 passes this test and becomes "Unknown Status" below.
    if (type > 0x0F) {
        r.text += QStringLiteral("Unknown Activity: 0x%1").arg(hex(type, 2));
        return;
    }
    // The empty fallback makes a missing name detectable. Unknown codes return before the field is
    // added, so a "Status" field always has a name from the table.
    const QLatin1String name = nameOf(changerStatus, type, "");
    if (name.isEmpty()) {
        r.text += QStringLiteral("Unknown Status: 0x%1").arg(hex(type, 2));
        return;
    }
    r.addField(QLatin1String("Status"), name, type);
    r.append(name);
}

void activityLine(Reading &r, const CoinActivity &a, const Mdb::Setup *setup)
{
    // Each case writes one line without its indent or line break, which pollReply adds. There is
    // no default, so a new kind needs its own case or its line stays blank.
    switch (a.kind) {
    case CoinActivity::Dispensed:
        r.text += QLatin1String(DispensedTitle) % u" - ";
        countAndType(r, a.count, a.type, setup);
        return number(r, u", Coins in Tube: ", "Coins in Tube", a.inTube);
    // The braces give routing its own scope; without them the later case labels would jump past
    // its initialisation, which C++ forbids.
    case CoinActivity::Deposited: {
        const QLatin1String routing = nameOf(coinRouting, a.routing, "");
        r.addField(QLatin1String("Routing"), routing);
        r.text += QLatin1String(DepositedTitle) % u" - Routing: " % routing;
        number(r, u", Coin Type: ", "Coin Type", a.type);
        coinValuePart(r, a.type, setup);
        return number(r, u", Coins in Tube: ", "Coins in Tube", a.inTube);
    }
    case CoinActivity::Slugs:
        return number(r, u"Slugs Since Last Activity: ", "Slugs Since Last Activity", a.count);
    case CoinActivity::Incomplete:
        // Only the first byte arrived, and its top bit tells which two-byte activity was begun:
        // 0x95 has it set and reads as a manual dispense.
        r.text += QLatin1String(a.first & 0x80 ? DispensedTitle : DepositedTitle)
            + QStringLiteral(" - Incomplete: 0x%1 without its second byte").arg(hex(a.first, 2));
        return;
    case CoinActivity::Status:
        return statusLine(r, a.type);
    }
}

const unsigned char *bytes(const QByteArray &data)
{
    // The bytes still belong to the array, so the pointer is good only while the array lives
    // unchanged.
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

void Coin::pollReply(Reading &r, const QByteArray &data, const Mdb::Setup *setup)
{
    // Must come first: the reset reply is one byte and the checksum, which would otherwise pass
    // the count check below as a single activity.
    if (isJustReset(data))
        return justReset(r, data);
    r.append(QLatin1String("Changer POLL Status\n"));
    // A lone checksum gives 0 and an empty message -1, and both end in the length error.
    const int count = int(data.size()) - 1; // the checksum is no activity
    if (count < 1 || count > MdbFacts::MaxActivities)
        return lengthError(r);
    for (const CoinActivity &a : MdbFacts::coinActivities(bytes(data), count)) {
        // The flag marks the reading as a whole, while the cut-off activity still gets its line.
        if (a.kind == CoinActivity::Incomplete)
            r.flags |= Reading::Incomplete;
        r.append(indent4());
        activityLine(r, a, setup);
        r.text += u'\n';
    }
    trim(r);
}

QString Coin::statusName(quint8 code)
{
    // Uses the same table as the POLL lines, so both give the same name for a code.
    return nameOf(changerStatus, code, "");
}

void Coin::dispense(Reading &r, const QByteArray &data, const Mdb::Setup *setup)
{
    r.append(QLatin1String("DISPENSE\n"));
    if (data.size() != 3) // command, YYYYXXXX, checksum
        return lengthError(r);
    // The cast matters where char is signed, since a byte from 0x80 up would shift to a negative
    // count. For example, 0x35 means 3 coins of type 5.
    const quint8 y = quint8(data[1]);
    r.append(indent4());
    countAndType(r, y >> 4, y & 0x0F, setup);
}
