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

// ", Coin Value: 0.20" once the setup gives the coin's credit.
QString coinValue(quint8 type, const Mdb::Setup *setup)
{
    if (!setup || !setup->hasCredits)
        return QString();
    return QStringLiteral(", Coin Value: ")
        + MdbFacts::money(setup->credits[type & 0x0F], setup->scaling, setup->decimals);
}

QString countAndType(quint8 count, quint8 type, const Mdb::Setup *setup)
{
    return u"Count: " % decimal(count) % u", Coin Type: " % decimal(type) % coinValue(type, setup);
}

QString activityLine(const CoinActivity &a, const Mdb::Setup *setup)
{
    switch (a.kind) {
    case CoinActivity::Dispensed:
        return QLatin1String(DispensedTitle) % u" - " % countAndType(a.count, a.type, setup)
            % u", Coins in Tube: " % decimal(a.inTube);
    case CoinActivity::Deposited:
        return QLatin1String(DepositedTitle) % u" - Routing: " % nameOf(coinRouting, a.routing, "")
            % u", Coin Type: " % decimal(a.type) % coinValue(a.type, setup) % u", Coins in Tube: "
            % decimal(a.inTube);
    case CoinActivity::Slugs:
        return u"Slugs Since Last Activity: " % decimal(a.count);
    case CoinActivity::Incomplete:
        return QLatin1String(a.first & 0x80 ? DispensedTitle : DepositedTitle)
            + QStringLiteral(" - Incomplete: 0x%1 without its second byte").arg(hex(a.first, 2));
    case CoinActivity::Status:
        break;
    }
    if (a.type > 0x0F)
        return QStringLiteral("Unknown Activity: 0x%1").arg(hex(a.type, 2));
    const QString name = nameOf(changerStatus, a.type, "");
    return name.isEmpty() ? QStringLiteral("Unknown Status: 0x%1").arg(hex(a.type, 2)) : name;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

QString Coin::pollReply(const QByteArray &data, const Mdb::Setup *setup)
{
    const QString justReset = Coin::justReset(data);
    if (!justReset.isEmpty())
        return justReset;
    QString text = QStringLiteral("Changer POLL Status<br>");
    const int count = int(data.size()) - 1; // the checksum is no activity
    if (count < 1 || count > MdbFacts::MaxActivities)
        return text + lengthError();
    for (const CoinActivity &a : MdbFacts::coinActivities(bytes(data), count))
        text += indent4() % activityLine(a, setup) % u"<br>";
    return trimmed(text);
}

QString Coin::dispense(const QByteArray &data, const Mdb::Setup *setup)
{
    const QString text = QStringLiteral("DISPENSE<br>");
    if (data.size() != 3) // command, YYYYXXXX, checksum
        return text + lengthError();
    const quint8 y = quint8(data[1]);
    return text + indent4() + countAndType(y >> 4, y & 0x0F, setup);
}
