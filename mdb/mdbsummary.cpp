/*
 * Keeps the running traffic counts of each device and the money moved by coins, bills and readers.
 * Each message is counted at once, but its facts take a second path: those of a command with a
 * good checksum are applied immediately, while those of a reply wait in m_pending until the
 * controller's ACK. A caller with its own acknowledgement gate uses countMessage() and
 * acknowledgedFacts() in place of mdbMessage(); using both ways for one message would count it
 * twice. The revision and generation numbers only go up, also when the rest starts afresh.
 */
#include "mdb/mdbsummary.h"

using Mdb::Device;
using Mdb::Event;
using Mdb::Role;

namespace {

bool hasFacts(const Mdb::Message &m)
{
    return m.setup || m.identity || !m.events.isEmpty();
}

// Any device but Cashless2 gives 0. apply() asks for the index for coin and bill messages too, so
// the result must stay within the two readers.
int readerIndex(Device device) { return device == Device::Cashless2 ? 1 : 0; }

} // namespace

const MdbSummary::ReaderBook &MdbSummary::reader(Device cashless) const
{
    return m_readers[size_t(readerIndex(cashless))];
}

// A reply still waiting in m_pending is dropped as well, so an ACK that comes after the reset adds
// nothing from before it.
void MdbSummary::reset()
{
    MdbSummary fresh;
    // What the devices said about themselves stays true after a Clear; the
    // money also needs their setup to be shown as money.
    for (size_t i = 0; i < m_devices.size(); ++i) {
        fresh.m_devices[i].setup = m_devices[i].setup;
        fresh.m_devices[i].identity = m_devices[i].identity;
    }
    // The fresh object starts at 0. Without carrying the number on, a view that compares revisions
    // could miss the change; 41 becomes 42 here.
    fresh.m_revision = m_revision + 1;
    fresh.m_generation = m_generation + 1;
    *this = fresh;
}

void MdbSummary::clear()
{
    MdbSummary fresh;
    fresh.m_revision = m_revision + 1; // a view redraws
    fresh.m_generation = m_generation + 1;
    *this = fresh;
}

void MdbSummary::countMessage(const LogRecord &r)
{
    ++m_revision;
    DeviceState &d = state(r.mdb.device);
    d.lastSeen = r.endTick;
    count(r, d);
}

void MdbSummary::mdbMessage(const LogRecord &r)
{
    countMessage(r);
    const Mdb::Message &m = r.mdb;

    switch (m.role) {
    case Role::Command:
        m_pending.reset(); // a new exchange: an unacknowledged reply is sent again
        if (!r.has(LogRecord::ChecksumError))
            apply(m);
        break;
    case Role::Reply:
        m_pending.reset();
        // A reply without facts leaves m_pending empty, and its ACK then applies nothing.
        if (hasFacts(m))
            m_pending = m;
        break;
    case Role::VmcAck:
        if (m_pending)
            apply(*m_pending);
        // Emptied after use, so a second ACK in a row cannot book the same reply again.
        m_pending.reset();
        break;
    case Role::VmcRet:
    case Role::VmcNak:
    case Role::UnknownCommand:
        m_pending.reset();
        break;
    // Peripheral bytes and unknown data leave m_pending alone; a VMC ACK after them still applies
    // the waiting reply.
    default:
        break;
    }
}

void MdbSummary::count(const LogRecord &r, DeviceState &d)
{
    Counters &c = d.counters;
    const Role role = r.mdb.role;
    switch (role) {
    case Role::Command:
        ++c.commands;
        // A known command with an unknown sub-command counts in both fields.
        c.unknownCommands += r.has(LogRecord::UnknownSubcommand) ? 1 : 0;
        break;
    case Role::UnknownCommand:
        ++c.unknownCommands;
        break;
    case Role::Reply:
        ++c.replies;
        break;
    case Role::PeripheralAck:
    case Role::VmcAck:
        ++c.acks;
        break;
    case Role::PeripheralNak:
    case Role::VmcNak:
        ++c.naks;
        break;
    case Role::VmcRet:
        ++c.rets;
        break;
    case Role::PeripheralOther:
    case Role::UnknownData:
        break;
    }
    const bool fromPeripheral = role == Role::Reply || role == Role::PeripheralAck || role == Role::PeripheralNak
        || role == Role::PeripheralOther;
    // Once true it stays true until a reset or clear. A reply that is late or has a bad checksum
    // also sets it, since the device did respond.
    d.answered = d.answered || (fromPeripheral && r.mdb.device != Device::None);
    c.checksumErrors += r.has(LogRecord::ChecksumError) ? 1 : 0;
    c.lateReplies += r.has(LogRecord::Late) ? 1 : 0;
}

// The facts of a good command, or of a reply the controller acknowledged.
void MdbSummary::apply(const Mdb::Message &r)
{
    DeviceState &d = state(r.device);
    if (r.setup)
        d.setup = r.setup;
    if (r.identity)
        d.identity = r.identity;
    ReaderBook &reader = m_readers[size_t(readerIndex(r.device))];
    quint16 &lastPrice = m_lastPrice[size_t(readerIndex(r.device))];
    for (const Event &e : r.events) {
        // Keeps the index inside the 16 entries of a PerType.
        const size_t type = e.type & 0x0F;
        switch (e.kind) {
        case Event::CoinDeposited: {
            // The order of this array is the routing code: 0 is the cash box, 1 the tubes, 2 the
            // other routing and 3 rejected. Reordering it would book coins in the wrong place.
            PerType *const byRouting[] = {&m_coins.toCashBox, &m_coins.toTubes, &m_coins.otherRouting,
                                          &m_coins.rejected};
            (*byRouting[e.routing & 3])[type] += 1;
            break;
        }
        case Event::CoinsDispensed:
            m_coins.dispensedManually[type] += e.count;
            break;
        case Event::DispenseCommand:
            m_coins.dispensedByCommand[type] += e.count;
            break;
        case Event::Slugs:
            m_coins.slugs += e.count;
            break;
        case Event::CoinStatus:
            break;
        case Event::BillStacked:
            ++m_bills.stacked[type];
            break;
        case Event::BillEscrowed:
            ++m_bills.escrowed[type];
            break;
        case Event::BillReturned:
            ++m_bills.returned[type];
            break;
        case Event::SessionBegun:
            ++reader.sessions;
            break;
        case Event::VendRequested:
            // Kept because the denial or cancellation that may follow is booked with this price,
            // not with an amount of its own.
            lastPrice = e.amount;
            break;
        case Event::VendApproved:
            ++reader.vendsApproved;
            // An amount of 0xFFFF stands for a token vend. After approvals of 150 and 0xFFFF there
            // are two approved vends, one of them by token, and an approved amount of 150.
            if (e.amount == 0xFFFF)
                ++reader.tokenVends;
            else
                reader.approvedAmount += e.amount;
            lastPrice = 0;
            break;
        case Event::VendDenied:
            ++reader.vendsDenied;
            reader.deniedAmount += lastPrice;
            // A further denial without a new request raises the count but adds 0 to the amount.
            lastPrice = 0;
            break;
        case Event::VendCancelled:
            ++reader.vendsCancelled;
            reader.cancelledAmount += lastPrice;
            lastPrice = 0;
            break;
        // The approval stays booked: neither vendsApproved nor approvedAmount is taken back.
        case Event::VendFailed:
            ++reader.vendsFailed;
            break;
        // VendCancelRequested must not touch lastPrice, as the VendCancelled that answers it still
        // needs the price.
        case Event::BillStatus:
        case Event::SessionEnded:
        case Event::ReaderJustReset:
        case Event::ReaderMalfunction:
        case Event::VendCancelRequested:
        case Event::VendSucceeded:
        case Event::SessionCompleted:
            break;
        }
    }
}
