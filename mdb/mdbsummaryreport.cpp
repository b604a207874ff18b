// The summary as text lines: one group per device, values as a technician
// reads them (money with the device's scaling factor and decimal places).
#include "mdb/mdbsummary.h"

#include "mdb/mdbfacts.h"

#include <numeric>

using Mdb::Device;

namespace {

struct DeviceName
{
    Device device;
    const char *title;
    const char *colour;
};

// The groups of the report come out in this order, one for each entry, even for a device that has
// sent nothing.
const DeviceName deviceNames[] = {
    {Device::CoinChanger, "Coin changer", "green"},
    {Device::BillValidator, "Bill validator", "blue"},
    {Device::Cashless1, "Cashless 1", "brown"},
    {Device::Cashless2, "Cashless 2", "magenta"},
    {Device::None, "Other traffic", "black"},
};

using Line = MdbSummary::Line;
using PerType = MdbSummary::PerType;

QString number(quint64 n) { return QString::number(n); }

// A device's text field for a plain-text view: control codes as \xNN, the
// padding at the end left off.
QString fieldText(const QByteArray &bytes)
{
    // The bytes 41 05 20 20 give "A\x05": the control code is spelled out and the two spaces are
    // cut. Only spaces count as padding, so a zero byte at the end shows as \x00 and keeps the
    // spaces before it.
    QString out;
    for (char ch : bytes) {
        // Plain char may be signed; without the cast a byte from 0x80 up could turn negative and
        // pass the test for control codes below 0x20.
        const uchar c = uchar(ch);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += QChar(c);
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

QString bcd(quint16 v)
{
    // Prints one number per four bits, highest first, and keeps leading zeros: 0x0123 becomes
    // "0123".
    return QStringLiteral("%1%2%3%4").arg(v >> 12).arg((v >> 8) & 0x0F).arg((v >> 4) & 0x0F).arg(v & 0x0F);
}

// Four BCD digits; a first digit other than 0 marks an ISO 4217 code.
QString currency(quint16 code)
{
    // The first digit only selects the wording and is cut from the number: 0x1840 reads "ISO 4217
    // 840", 0x0001 reads "telephone code 001".
    const QString digits = bcd(code).mid(1);
    return (code >> 12) ? QStringLiteral("ISO 4217 ") + digits : QStringLiteral("telephone code ") + digits;
}

// The quint64 start value sets the type of the running total; a plain 0 would add up in int.
quint64 sum(const PerType &counts) { return std::accumulate(counts.begin(), counts.end(), quint64(0)); }

// The value of coins or bills counted per type, from the setup's credits.
std::optional<quint64> creditUnits(const PerType &counts, const std::optional<Mdb::Setup> &setup)
{
    // No result means the value is unknown, which withValue() shows as a bare count. That differs
    // from a known value of 0.
    if (!setup || !setup->hasCredits)
        return std::nullopt;
    // Three coins with credit 5 and two with credit 10 make 35 units. The scaling factor is not
    // applied here; MdbFacts::money() does that.
    quint64 units = 0;
    for (size_t t = 0; t < 16; ++t)
        units += counts[t] * setup->credits[t];
    return units;
}

// Five coins worth 35 units, with scaling factor 5 and 2 decimal places, read "5 (1.75)".
QString withValue(quint64 count, std::optional<quint64> units, const std::optional<Mdb::Setup> &setup)
{
    if (!units || !setup)
        return number(count);
    return QStringLiteral("%1 (%2)").arg(count).arg(MdbFacts::money(qint64(*units), setup->scaling, setup->decimals));
}

// An amount of a reader: in money once its configuration is known.
QString amount(quint64 units, const std::optional<Mdb::Setup> &setup)
{
    // Without a setup there is no factor or decimal point to use, so 150 units read "150 scaled".
    if (!setup)
        return number(units) + QStringLiteral(" scaled");
    return MdbFacts::money(qint64(units), setup->scaling, setup->decimals);
}

void addIdentity(QList<Line> &lines, const MdbSummary::DeviceState &d)
{
    // After a reset this can say "No" while the identity and setup lines below are still filled,
    // because reset() keeps those two but not the answered flag.
    lines.append({0, QStringLiteral("Answered"), d.answered ? QStringLiteral("Yes") : QStringLiteral("No")});
    if (d.identity) {
        lines.append({0, QStringLiteral("Manufacturer"), fieldText(d.identity->manufacturer)});
        lines.append({0, QStringLiteral("Model"), fieldText(d.identity->model)});
        lines.append({0, QStringLiteral("Serial number"), fieldText(d.identity->serial)});
        lines.append({0, QStringLiteral("Software version"), bcd(d.identity->version)});
    }
    if (d.setup) {
        lines.append({0, QStringLiteral("Feature level"), number(d.setup->featureLevel)});
        lines.append({0, QStringLiteral("Currency"), currency(d.setup->country)});
        lines.append({0, QStringLiteral("Scaling factor"), number(d.setup->scaling)});
        lines.append({0, QStringLiteral("Decimal places"), number(d.setup->decimals)});
    }
}

void addCounters(QList<Line> &lines, const MdbSummary::DeviceState &d)
{
    const MdbSummary::Counters &c = d.counters;
    lines.append({0, QStringLiteral("Commands"), number(c.commands)});
    lines.append({0, QStringLiteral("Replies"), number(c.replies)});
    lines.append({0, QStringLiteral("ACK"), number(c.acks)});
    lines.append({0, QStringLiteral("NAK"), number(c.naks)});
    lines.append({0, QStringLiteral("RET"), number(c.rets)});
    lines.append({0, QStringLiteral("Checksum errors"), number(c.checksumErrors)});
    lines.append({0, QStringLiteral("Late replies"), number(c.lateReplies)});
    lines.append({0, QStringLiteral("Unknown commands"), number(c.unknownCommands)});
    // lastSeen is optional, so a message that ended at tick 0 is told apart from no message at
    // all.
    lines.append({0, QStringLiteral("Last seen"),
                  d.lastSeen ? QStringLiteral("tick %1").arg(*d.lastSeen) : QStringLiteral("never")});
}

void addCoins(QList<Line> &lines, const MdbSummary::CoinBook &coins, const std::optional<Mdb::Setup> &setup)
{
    // Accepted coins are those routed to the tubes, the cash box or the other routing. Rejected
    // coins stay out of the total and its value and get their own line.
    PerType accepted{};
    PerType dispensed{};
    for (size_t t = 0; t < 16; ++t) {
        accepted[t] = coins.toTubes[t] + coins.toCashBox[t] + coins.otherRouting[t];
        dispensed[t] = coins.dispensedManually[t] + coins.dispensedByCommand[t];
    }
    lines.append({0, QStringLiteral("Coins deposited"), withValue(sum(accepted), creditUnits(accepted, setup), setup)});
    for (size_t t = 0; t < 16; ++t) {
        if (!accepted[t])
            continue;
        // creditUnits() works on a whole table, so a single type is valued by a table that is zero
        // everywhere else.
        PerType one{};
        one[t] = accepted[t];
        // Coins with the other routing are in the count but not named. Four coins, two to the
        // tubes, one to the cash box and one other, list only 2 and 1 after the total of 4.
        lines.append({1, QStringLiteral("Type %1").arg(t),
                      withValue(accepted[t], creditUnits(one, setup), setup)
                          + QStringLiteral(", %1 to tubes, %2 to cash box").arg(coins.toTubes[t]).arg(coins.toCashBox[t])});
    }
    lines.append({0, QStringLiteral("Coins rejected"), number(sum(coins.rejected))});
    lines.append({0, QStringLiteral("Slugs"), number(coins.slugs)});
    // The two detail lines below add up to this count, since dispensed is the sum of both tables.
    lines.append({0, QStringLiteral("Coins dispensed"), withValue(sum(dispensed), creditUnits(dispensed, setup), setup)});
    lines.append({1, QStringLiteral("By DISPENSE"), number(sum(coins.dispensedByCommand))});
    lines.append({1, QStringLiteral("Manually"), number(sum(coins.dispensedManually))});
}

void addBills(QList<Line> &lines, const MdbSummary::BillBook &bills, const std::optional<Mdb::Setup> &setup)
{
    // Only stacked bills get a value. Escrowed and returned bills are bare counts, so money that
    // may still go back to the customer is not shown as taken.
    lines.append({0, QStringLiteral("Bills stacked"), withValue(sum(bills.stacked), creditUnits(bills.stacked, setup), setup)});
    lines.append({0, QStringLiteral("Bills escrowed"), number(sum(bills.escrowed))});
    lines.append({0, QStringLiteral("Bills returned"), number(sum(bills.returned))});
}

void addReader(QList<Line> &lines, const MdbSummary::ReaderBook &r, const std::optional<Mdb::Setup> &setup)
{
    lines.append({0, QStringLiteral("Sessions"), number(r.sessions)});
    // The count includes token vends but the amount does not: "3 (4.50), 1 by token" means that
    // the other two vends make up the 4.50.
    QString approved = QStringLiteral("%1 (%2)").arg(r.vendsApproved).arg(amount(r.approvedAmount, setup));
    if (r.tokenVends)
        approved += QStringLiteral(", %1 by token").arg(r.tokenVends);
    lines.append({0, QStringLiteral("Vends approved"), approved});
    // The amount is the sum of the prices asked for. A denial with no request before it raises
    // only the count.
    lines.append({0, QStringLiteral("Vends denied"),
                  QStringLiteral("%1 (%2)").arg(r.vendsDenied).arg(amount(r.deniedAmount, setup))});
    lines.append({0, QStringLiteral("Vends cancelled"),
                  QStringLiteral("%1 (%2)").arg(r.vendsCancelled).arg(amount(r.cancelledAmount, setup))});
    lines.append({0, QStringLiteral("Vends failed"), number(r.vendsFailed)});
}

} // namespace

// Builds the whole list anew from the current state on each call and changes nothing in the
// summary, so a caller has to ask again after the revision moves.
QList<MdbSummary::Group> MdbSummary::report() const
{
    QList<Group> groups;
    for (const DeviceName &n : deviceNames) {
        const DeviceState &d = device(n.device);
        Group g{n.device, QLatin1String(n.title), QLatin1String(n.colour), {}};
        // Device::None collects traffic that belongs to no device, so there is no identity or
        // setup to show, only counters.
        if (n.device != Device::None)
            addIdentity(g.lines, d);
        addCounters(g.lines, d);
        // Each book is valued with the setup of its own device, as scaling factor, decimal places
        // and credits can differ between them.
        switch (n.device) {
        case Device::CoinChanger:
            addCoins(g.lines, m_coins, d.setup);
            break;
        case Device::BillValidator:
            addBills(g.lines, m_bills, d.setup);
            break;
        case Device::Cashless1:
        case Device::Cashless2:
            addReader(g.lines, reader(n.device), d.setup);
            break;
        case Device::None:
            break;
        }
        groups.append(g);
    }
    return groups;
}
