// The vend log's book-keeping: sessions, vends and their outcomes per
// reader, coins and bills as they are acknowledged.
#include "mdb/vendlog.h"

using Mdb::Device;
using Mdb::Event;

namespace {

// Every device but Cashless2 maps to 0, so a caller has to know that the device is a reader;
// apply() checks isReader() before an event gets here.
int readerIndex(Device device) { return device == Device::Cashless2 ? 1 : 0; }

bool isReader(Device device) { return device == Device::Cashless1 || device == Device::Cashless2; }

} // namespace

const VendLog::ReaderTotals &VendLog::reader(Device cashless) const
{
    return m_totals[size_t(readerIndex(cashless))];
}

void VendLog::reset()
{
    // Built anew, so open sessions, totals and whatever the gate holds go as well. A vend request
    // that arrives later in a session begun before the reset gets a row without session data.
    VendLog fresh(m_capacity);
    fresh.m_setups = m_setups; // the money of later rows needs them
    // Both counters carry on from their old values: a view that compares them with what it stored
    // would miss the change if they fell back to 0.
    fresh.m_revision = m_revision + 1;
    fresh.m_generation = m_generation + 1;
    *this = fresh;
}

void VendLog::clear()
{
    // Unlike reset(), the setups go too, so rows that follow stay unscaled until a device sends
    // its setup again.
    VendLog fresh(m_capacity);
    fresh.m_revision = m_revision + 1;
    fresh.m_generation = m_generation + 1;
    *this = fresh;
}

void VendLog::mdbMessage(const LogRecord &record)
{
    // The gate decides when apply() runs and with which origin; the record itself is not read
    // here. acknowledgedFacts() reaches the same apply() without passing through this gate.
    m_gate.feed(record, [this](const Mdb::Message &m, const MdbAckGate::Origin &origin) { apply(m, origin); });
}

// Absolute indexes count rows since the last reset and stay valid while old rows are dropped. With
// 10 dropped and 5 kept, 12 gives m_rows[2], while 9 (dropped) and 15 (not there yet) give null.
// The pointer holds until the next append().
VendRow *VendLog::rowAt(qint64 absolute)
{
    const qint64 i = absolute - qint64(m_dropped);
    return absolute >= 0 && i >= 0 && i < m_rows.size() ? &m_rows[i] : nullptr;
}

VendRow &VendLog::append(VendRow row)
{
    // The constructor keeps the capacity at 1 or more, so there is a row to remove here. Counting
    // it in m_dropped keeps the absolute indexes of the other rows right.
    if (m_rows.size() >= m_capacity) {
        m_rows.removeFirst();
        ++m_dropped;
    }
    m_rows.append(std::move(row));
    return m_rows.last();
}

// Copies the setup known now into the row, so a later setup leaves older rows as they were.
// row.device must be set before the call, as it picks the setup.
void VendLog::stampMoney(VendRow &row) const
{
    const std::optional<Mdb::Setup> &s = m_setups[size_t(row.device)];
    row.scaled = s.has_value();
    if (s) {
        row.scaling = s->scaling;
        row.decimals = s->decimals;
    }
}

void VendLog::apply(const Mdb::Message &m, const MdbAckGate::Origin &origin)
{
    // Moves for each message applied, even one that changes no row; a view may redraw needlessly
    // but misses nothing.
    ++m_revision;
    if (m.setup)
        m_setups[size_t(m.device)] = m.setup;
    // The setup is stored before the events are handled, so events of the same message are already
    // scaled by it.
    for (const Event &e : m.events) {
        switch (e.kind) {
        case Event::CoinDeposited:
            cashRow(VendRow::Kind::Coin, m.device, e, origin);
            break;
        case Event::BillStacked:
            cashRow(VendRow::Kind::Bill, m.device, e, origin);
            break;
        default:
            if (isReader(m.device))
                readerEvent(e, m.device, origin);
            break;
        }
    }
}

void VendLog::cashRow(VendRow::Kind kind, Device device, const Event &e, const MdbAckGate::Origin &origin)
{
    VendRow row;
    row.kind = kind;
    row.device = device;
    row.timeUs = origin.timeUs;
    row.tick = origin.tick;
    row.serial = origin.serial;
    // The mask keeps the type within 0 to 15, the range of the credits and of the counters by
    // type.
    row.type = e.type & 0x0F;
    row.routing = e.routing & 3;
    const std::optional<Mdb::Setup> &s = m_setups[size_t(device)];
    if (s && s->hasCredits)
        row.credit = s->credits[row.type];
    stampMoney(row);
    // Bills are told apart first, so a bill's routing bits cannot count it as a rejected coin. A
    // rejected coin still gets its row, but stays out of the counts by type.
    if (kind == VendRow::Kind::Bill)
        ++m_cash.bills[row.type];
    else if (row.routing == Mdb::Rejected)
        ++m_cash.coinsRejected;
    else
        ++m_cash.coins[row.type];
    append(std::move(row));
}

// The rows of an open session end with the reader's END SESSION, or without
// an end when a new session begins before it or the reader resets.
void VendLog::endSession(Reader &reader, const MdbAckGate::Origin *origin)
{
    for (qint64 index : reader.sessionRows) {
        VendRow *row = rowAt(index);
        if (!row)
            continue;
        // Without an origin no END SESSION was seen: the rows keep sessionEnded false and so have
        // no duration.
        if (origin) {
            row->sessionEnded = true;
            row->sessionEndUs = origin->timeUs;
            row->sessionEndTick = origin->tick;
        }
        // A row with a price was a real request that got no answer, and stays Pending.
        if (row->outcome == VendRow::Outcome::Pending && !row->price)
            row->outcome = VendRow::Outcome::NoVend;
    }
    // Forgets the current row too, so a late answer or result after the session changes no row.
    reader = Reader();
}

// The row a VEND REQUEST fills: the open session's row that has no vend
// yet, else a new one (a second vend in the session, or one without a session).
VendRow *VendLog::vendRow(Reader &reader, Device device, const MdbAckGate::Origin &origin)
{
    // Before the first request the current row is the one SessionBegun made, with no price, and it
    // is filled in place. Once it has a price, a further request in the session gets its own row.
    VendRow *current = rowAt(reader.current);
    if (current && reader.inSession && !current->price)
        return current;
    VendRow row;
    row.device = device;
    if (reader.inSession) {
        // A further vend takes the session's start and funds from the session's first row.
        if (const VendRow *first = rowAt(reader.sessionRows.value(0, -1))) {
            row.inSession = true;
            row.sessionStartUs = first->sessionStartUs;
            row.sessionStartTick = first->sessionStartTick;
            row.funds = first->funds;
        }
    }
    row.timeUs = origin.timeUs;
    row.tick = origin.tick;
    row.serial = origin.serial;
    stampMoney(row);
    append(std::move(row));
    // Computed after append(), which may drop a row. With capacity 3 and 3 rows, the append leaves
    // 1 dropped and 3 kept, so the new row is 1 + 3 - 1 = 3.
    reader.current = qint64(m_dropped) + m_rows.size() - 1;
    if (reader.inSession)
        reader.sessionRows.append(reader.current);
    return &m_rows.last();
}

void VendLog::readerEvent(const Event &e, Device device, const MdbAckGate::Origin &origin)
{
    Reader &reader = m_readers[size_t(readerIndex(device))];
    ReaderTotals &totals = m_totals[size_t(readerIndex(device))];
    VendRow *row = rowAt(reader.current);
    // A vend still waiting for its answer. Approval, denial and cancellation need it, so a
    // repeated answer is not counted twice, and the price is known to be set where it is added to
    // a total.
    const bool open = row && row->outcome == VendRow::Outcome::Pending && row->price;
    switch (e.kind) {
    case Event::SessionBegun: {
        // Must come before the new row is made, since it clears the reader's state and settles the
        // rows of a session that had no end.
        endSession(reader, nullptr);
        ++totals.sessions;
        VendRow fresh;
        fresh.device = device;
        fresh.timeUs = fresh.sessionStartUs = origin.timeUs;
        fresh.tick = fresh.sessionStartTick = origin.tick;
        fresh.serial = origin.serial;
        fresh.inSession = true;
        fresh.funds = e.amount;
        stampMoney(fresh);
        append(std::move(fresh));
        reader.inSession = true;
        reader.current = qint64(m_dropped) + m_rows.size() - 1;
        reader.sessionRows.append(reader.current);
        break;
    }
    case Event::VendRequested: {
        VendRow *vend = vendRow(reader, device, origin);
        vend->timeUs = origin.timeUs;
        vend->tick = origin.tick;
        vend->serial = origin.serial;
        vend->price = e.amount;
        // 0xFFFF stands for no item number, and the field stays empty.
        if (e.item != 0xFFFF)
            vend->item = e.item;
        break;
    }
    case Event::VendApproved:
        if (!open)
            break;
        row->amount = e.amount;
        // Counts token vends as well; their 0xFFFF is a marker and must not reach approvedAmount.
        ++totals.approved;
        if (e.amount == 0xFFFF) {
            row->outcome = VendRow::Outcome::Token;
            ++totals.tokens;
        } else {
            row->outcome = VendRow::Outcome::Approved;
            totals.approvedAmount += e.amount;
        }
        break;
    case Event::VendDenied:
    case Event::VendCancelled:
        if (!open)
            break;
        if (e.kind == Event::VendDenied) {
            row->outcome = VendRow::Outcome::Denied;
            ++totals.denied;
            totals.deniedAmount += *row->price;
        } else {
            row->outcome = VendRow::Outcome::Cancelled;
            ++totals.cancelled;
            totals.cancelledAmount += *row->price;
        }
        break;
    case Event::VendSucceeded:
        // The first result reported for a row stands; later ones are ignored.
        if (row && row->result == VendRow::Result::None) {
            row->result = VendRow::Result::Success;
            if (e.item != 0xFFFF)
                row->soldItem = e.item;
        }
        break;
    case Event::VendFailed:
        if (!row || row->result != VendRow::Result::None)
            break;
        row->result = VendRow::Result::Failure;
        // A failure after a denial or without an answer is noted as the result but leaves outcome
        // and totals alone. An approved vend that fails stays in approved and approvedAmount and
        // is counted in failed besides.
        if (row->outcome == VendRow::Outcome::Approved || row->outcome == VendRow::Outcome::Token) {
            totals.failedAmount += row->outcome == VendRow::Outcome::Approved ? *row->amount : 0;
            row->outcome = VendRow::Outcome::Failed;
            ++totals.failed;
        }
        break;
    case Event::SessionCompleted:
        // Marks the rows but leaves the session open; it closes with END SESSION, a new session or
        // a reader reset.
        for (qint64 index : reader.sessionRows) {
            if (VendRow *r = rowAt(index))
                r->sessionCompleted = true;
        }
        break;
    case Event::SessionEnded:
        endSession(reader, &origin);
        break;
    case Event::ReaderJustReset:
        endSession(reader, nullptr);
        break;
    default:
        break;
    }
}
