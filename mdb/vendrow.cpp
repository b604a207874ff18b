// The vend log's rows and totals as text: the words a technician reads, and
// the rows as CSV for a spreadsheet.
#include "base/csv.h"
#include "mdb/mdbfacts.h"
#include "mdb/vendlog.h"

#include <QDateTime>

using Mdb::Device;

std::optional<qint64> VendRow::durationMs() const
{
    if (kind != Kind::Vend || !inSession || !sessionEnded)
        return std::nullopt;
    // A time of 0 means unknown. From 1500000 to 4250000 microseconds gives 2750 ms.
    if (sessionStartUs > 0 && sessionEndUs > 0)
        return (sessionEndUs - sessionStartUs) / 1000;
    // Unsigned subtraction carries over the wrap: start 4294967290 and end 10 give 16 ms.
    return qint64(quint32(sessionEndTick - sessionStartTick)); // the ticks wrap at 2^32
}

// The units need not be the row's own; the row lends its scaling and decimals, which is how
// totalsOfReader() formats sums.
QString VendRow::money(quint64 units) const
{
    if (!scaled)
        return QString::number(units) + QStringLiteral(" scaled");
    return MdbFacts::money(qint64(units), scaling, decimals);
}

QString VendRow::outcomeText() const
{
    switch (outcome) {
    case Outcome::Pending:
        return QStringLiteral("pending");
    case Outcome::NoVend:
        return QStringLiteral("no vend");
    case Outcome::Approved:
        return QStringLiteral("approved");
    case Outcome::Token:
        return QStringLiteral("token");
    case Outcome::Denied:
        return QStringLiteral("denied");
    case Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case Outcome::Failed:
        // Failed leaves the switch for the return below it, which also gives the function a value
        // on every path.
        break;
    }
    return QStringLiteral("failed");
}

QString VendRow::resultText() const
{
    switch (result) {
    case Result::Success:
        return QStringLiteral("success");
    case Result::Failure:
        return QStringLiteral("failure");
    case Result::None:
        break;
    }
    return QString();
}

QString VendRow::deviceText() const
{
    switch (device) {
    case Device::CoinChanger:
        return QStringLiteral("coin changer");
    case Device::BillValidator:
        return QStringLiteral("bill validator");
    case Device::Cashless1:
        return QStringLiteral("cashless 1");
    case Device::Cashless2:
        return QStringLiteral("cashless 2");
    case Device::None:
        break;
    }
    return QString();
}

QString VendRow::routingText() const
{
    if (kind != Kind::Coin)
        return QString();
    // The order has to follow the values of Mdb::CoinRouting, as the routing is the index; the
    // mask keeps it within the four names.
    const char *const names[] = {"cash box", "tubes", "not used", "rejected"};
    return QLatin1String(names[routing & 3]);
}

std::optional<quint64> VendRow::valueUnits() const
{
    switch (kind) {
    case Kind::Vend:
        // A failed vend keeps its amount but its outcome is no longer Approved, so it is worth
        // nothing. A token's 0xFFFF is kept out the same way.
        if (amount && outcome == Outcome::Approved)
            return *amount;
        return std::nullopt;
    case Kind::Coin:
        if (routing == Mdb::Rejected)
            return std::nullopt;
        break;
    case Kind::Bill:
        break;
    }
    // The credit is missing when the coin or bill came before a setup with credits; that is an
    // unknown value, not zero.
    if (!credit)
        return std::nullopt;
    return quint64(*credit);
}

namespace {

QString localTime(qint64 timeUs)
{
    // An unset time gives an empty field instead of a date in 1970.
    if (timeUs <= 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(timeUs / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString optionalNumber(const std::optional<quint16> &n)
{
    // A missing number becomes an empty field, which keeps it apart from a real 0.
    return n ? QString::number(*n) : QString();
}

QString fundsText(const VendRow &row)
{
    if (!row.funds)
        return QString();
    // Checked before money(), which would print the marker as 65535 units.
    if (*row.funds == 0xFFFF)
        return QStringLiteral("not yet determined");
    return row.money(*row.funds);
}

// The row named money only carries the reader's scaling. Token vends are part of the approved
// count but not of its amount: 3 approved with 1 token means that the sum covers two vends.
QString totalsOfReader(const QString &name, const VendLog::ReaderTotals &t, const VendRow &money)
{
    QString text = QStringLiteral("%1: %2 sessions, %3 approved (%4)")
                       .arg(name).arg(t.sessions).arg(t.approved).arg(money.money(t.approvedAmount));
    if (t.tokens)
        text += QStringLiteral(", %1 by token").arg(t.tokens);
    return text
        + QStringLiteral(", %1 denied (%2), %3 cancelled (%4), %5 failed after approval (%6)")
              .arg(t.denied).arg(money.money(t.deniedAmount))
              .arg(t.cancelled).arg(money.money(t.cancelledAmount))
              .arg(t.failed).arg(money.money(t.failedAmount));
}

// The value of counts by type, from a setup's credits.
QString valueOf(const std::array<quint64, 16> &counts, const std::optional<Mdb::Setup> &setup)
{
    // Without credits the value is unknown, and the empty text lets totalsText() leave out the
    // brackets rather than show zero.
    if (!setup || !setup->hasCredits)
        return QString();
    quint64 units = 0;
    // Three coins of type 2 with a credit of 10 add 30 units. The counts are valued by the setup
    // known now, whereas each row keeps the one it was stamped with, so the two can differ after a
    // setup changes.
    for (size_t t = 0; t < counts.size(); ++t)
        units += counts[t] * setup->credits[t];
    return MdbFacts::money(qint64(units), setup->scaling, setup->decimals);
}

quint64 sum(const std::array<quint64, 16> &counts)
{
    quint64 n = 0;
    for (quint64 c : counts)
        n += c;
    return n;
}

} // namespace

QString VendLog::coinValue() const
{
    // Rejected coins are counted apart from this array and so add nothing.
    return valueOf(m_cash.coins, m_setups[size_t(Device::CoinChanger)]);
}

QString VendLog::billValue() const
{
    return valueOf(m_cash.bills, m_setups[size_t(Device::BillValidator)]);
}

QStringList VendLog::totalsText() const
{
    QStringList lines;
    for (const Device d : {Device::Cashless1, Device::Cashless2}) {
        // Not a row of the log: it lends deviceText() the device's name and money() the scaling.
        // Without a setup it stays unscaled, and the sums are shown as "scaled" units.
        VendRow money;
        money.device = d;
        if (const std::optional<Mdb::Setup> &s = m_setups[size_t(d)]) {
            money.scaled = true;
            money.scaling = s->scaling;
            money.decimals = s->decimals;
        }
        lines << totalsOfReader(money.deviceText(), reader(d), money);
    }
    const QString coins = coinValue();
    const QString bills = billValue();
    // Each inner text is complete before it is put in, so its own %1 does not mix with the markers
    // of the outer one.
    lines << QStringLiteral("cash: %1 coins accepted%2, %3 rejected; %4 bills stacked%5")
                 .arg(sum(m_cash.coins))
                 .arg(coins.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(coins))
                 .arg(m_cash.coinsRejected)
                 .arg(sum(m_cash.bills))
                 .arg(bills.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(bills));
    return lines;
}

QStringList VendLog::csvColumns()
{
    // The names and the values in csvFields() are matched by position, 18 of each; a column added,
    // removed or moved here needs the same change there.
    return {QStringLiteral("kind"), QStringLiteral("time"), QStringLiteral("tick"), QStringLiteral("device"),
            QStringLiteral("session start"), QStringLiteral("funds"), QStringLiteral("item"),
            QStringLiteral("price"), QStringLiteral("outcome"), QStringLiteral("amount"),
            QStringLiteral("result"), QStringLiteral("sold item"), QStringLiteral("session end"),
            QStringLiteral("duration ms"), QStringLiteral("type"), QStringLiteral("routing"),
            QStringLiteral("value"), QStringLiteral("serial")};
}

QStringList VendLog::csvFields(const VendRow &row)
{
    const bool vend = row.kind == VendRow::Kind::Vend;
    const std::optional<quint64> value = row.valueUnits();
    const std::optional<qint64> duration = row.durationMs();
    QString amount;
    // This is what the reader approved, so a failed vend still shows it while its value column is
    // empty.
    if (row.amount)
        amount = *row.amount == 0xFFFF ? QStringLiteral("token") : row.money(*row.amount);
    // Indexed by VendRow::Kind, so the order must stay that of the enum.
    const char *const kinds[] = {"vend", "coin", "bill"};
    // Fields that do not apply are left empty, not left out, so that the columns stay aligned. A
    // vend's type is one of them: its default 0 would read as a coin or bill type.
    return {QLatin1String(kinds[int(row.kind)]),
            localTime(row.timeUs),
            row.tick ? QString::number(*row.tick) : QString(),
            row.deviceText(),
            vend && row.inSession ? localTime(row.sessionStartUs) : QString(),
            fundsText(row),
            optionalNumber(row.item),
            row.price ? row.money(*row.price) : QString(),
            vend ? row.outcomeText() : QString(),
            amount,
            row.resultText(),
            optionalNumber(row.soldItem),
            row.sessionEnded ? localTime(row.sessionEndUs) : QString(),
            duration ? QString::number(*duration) : QString(),
            vend ? QString() : QString::number(row.type),
            row.routingText(),
            value ? row.money(*value) : QString(),
            QString::number(row.serial)};
}

QString VendLog::csv(const QList<VendRow> &rows)
{
    // The header is written even when there are no rows.
    QString out = Csv::line(csvColumns());
    for (const VendRow &row : rows)
        out += Csv::line(csvFields(row));
    return out;
}
