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

const char *const DepositedTitle = "Coin Deposited";
const char *const DispensedTitle = "Coins Dispensed Manually";

// The value of a coin type ("0.20") once the setup gives the coin's credit.
QString coinValue(quint8 type, const Mdb::Setup *setup)
{
    if (!setup || !setup->hasCredits)
        return QString();
    return MdbFacts::money(setup->credits[type & 0x0F], setup->scaling, setup->decimals);
}

// ", Coin Value: 0.20" where the value is known.
QString coinValuePart(Reading &r, quint8 type, const Mdb::Setup *setup)
{
    const QString value = coinValue(type, setup);
    if (value.isEmpty())
        return value;
    r.addField(QLatin1String("Coin Value"), value);
    return QStringLiteral(", Coin Value: ") + value;
}

QString number(Reading &r, const char *name, qint64 value)
{
    const QString text = decimal(value).view().toString();
    r.addField(QLatin1String(name), text, value);
    return text;
}

QString countAndType(Reading &r, quint8 count, quint8 type, const Mdb::Setup *setup)
{
    const QString countText = number(r, "Count", count);
    const QString typeText = number(r, "Coin Type", type);
    return u"Count: " % countText % u", Coin Type: " % typeText % coinValuePart(r, type, setup);
}

QString activityLine(Reading &r, const CoinActivity &a, const Mdb::Setup *setup)
{
    switch (a.kind) {
    case CoinActivity::Dispensed: {
        const QString head = QLatin1String(DispensedTitle) % u" - " % countAndType(r, a.count, a.type, setup);
        return head % u", Coins in Tube: " % number(r, "Coins in Tube", a.inTube);
    }
    case CoinActivity::Deposited: {
        const QString routing = nameOf(coinRouting, a.routing, "");
        r.addField(QLatin1String("Routing"), routing);
        const QString type = number(r, "Coin Type", a.type);
        const QString value = coinValuePart(r, a.type, setup);
        return QLatin1String(DepositedTitle) % u" - Routing: " % routing % u", Coin Type: " % type % value
            % u", Coins in Tube: " % number(r, "Coins in Tube", a.inTube);
    }
    case CoinActivity::Slugs:
        return u"Slugs Since Last Activity: " % number(r, "Slugs Since Last Activity", a.count);
    case CoinActivity::Incomplete:
        return QLatin1String(a.first & 0x80 ? DispensedTitle : DepositedTitle)
            + QStringLiteral(" - Incomplete: 0x%1 without its second byte").arg(hex(a.first, 2));
    case CoinActivity::Status:
        break;
    }
    if (a.type > 0x0F)
        return QStringLiteral("Unknown Activity: 0x%1").arg(hex(a.type, 2));
    const QString name = nameOf(changerStatus, a.type, "");
    if (name.isEmpty())
        return QStringLiteral("Unknown Status: 0x%1").arg(hex(a.type, 2));
    r.addField(QLatin1String("Status"), name, a.type);
    return name;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

void Coin::pollReply(Reading &r, const QByteArray &data, const Mdb::Setup *setup)
{
    if (isJustReset(data))
        return justReset(r, data);
    r.text += QLatin1String("Changer POLL Status\n");
    const int count = int(data.size()) - 1; // the checksum is no activity
    if (count < 1 || count > MdbFacts::MaxActivities)
        return lengthError(r);
    for (const CoinActivity &a : MdbFacts::coinActivities(bytes(data), count)) {
        if (a.kind == CoinActivity::Incomplete)
            r.flags |= Reading::Incomplete;
        r.text += indent4() % activityLine(r, a, setup) % u'\n';
    }
    trim(r);
}

QString Coin::statusName(quint8 code)
{
    return nameOf(changerStatus, code, "");
}

void Coin::dispense(Reading &r, const QByteArray &data, const Mdb::Setup *setup)
{
    r.text += QLatin1String("DISPENSE\n");
    if (data.size() != 3) // command, YYYYXXXX, checksum
        return lengthError(r);
    const quint8 y = quint8(data[1]);
    r.text += indent4() + countAndType(r, y >> 4, y & 0x0F, setup);
}
