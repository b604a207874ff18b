// What makes an event of a message: its flags, the pairing of commands with
// answers, and the acknowledged facts of replies (see session/events.h).
#include "session/events.h"

#include <QtAlgorithms>

#include <utility>

using Mdb::Device;
using Mdb::Role;
using Severity = Event::Severity;

namespace {

using namespace EventKinds;

bool isPoll(quint8 command, Device device)
{
    return (device == Device::CoinChanger && command == 0x0B) || (device == Device::BillValidator && command == 0x33);
}

// What a POLL status code makes: an event of this severity, JUST RESET, or
// nothing (the changer's escrow request and busy states, the validator's
// busy state: normal work). Coin codes 0..15; bill codes 1..15 at 1..15.
enum StatusEvent : char { Skip = 's', Reset = 'J', Err = 'E', Warn = 'W', Note = 'N' };
constexpr char CoinStatusEvents[] = "WssWEWEEEEsJEWWW";
constexpr char BillStatusEvents[] = "sEEsEEJWENWNWWWW";

Severity severityOf(char c)
{
    return c == Err ? Severity::Error : c == Warn ? Severity::Warning : Severity::Note;
}

} // namespace

EventLog::Entry EventLog::entryOf(const LogRecord &r, Id kind, quint8 code, quint8 form)
{
    Entry e;
    e.timeUs = r.timeUs;
    e.tick = r.startTick;
    e.kind = kind;
    e.severity = all()[kind].severity;
    e.device = r.mode == BusModes::Mdb ? quint8(r.mdb.device) : quint8(BusDevice);
    e.serial = r.serial;
    e.bits = r.hidden ? Hidden : 0;
    e.code = code;
    e.form = form;
    return e;
}

EventLog::Entry EventLog::entryOf(const MdbAckGate::Origin &o, Device device, Id kind, quint8 code)
{
    Entry e;
    e.timeUs = o.timeUs;
    e.tick = o.tick;
    e.kind = kind;
    e.severity = all()[kind].severity;
    e.device = quint8(device);
    e.serial = o.serial;
    e.bits = o.hidden ? Hidden : 0;
    e.code = code;
    return e;
}

void EventLog::record(const LogRecord &r)
{
    if (r.isMdbMessage())
        mdbRecord(r);
    else if (r.has(LogRecord::ChecksumError))
    {
        Entry e = entryOf(r, ChecksumError, 0, OfBus);
        e.number = r.mode;
        add(e);
    }
}

void EventLog::mdbRecord(const LogRecord &r)
{
    mdbRecordBesideGate(r);
    m_gate.feed(r, [this](const Mdb::Message &m, const MdbAckGate::Origin &origin) { facts(m, origin); });
}

// The pairing of commands with answers, and the end of a device's statuses,
// in one pass over the message's role: every message of the bus comes here.
void EventLog::mdbRecordBesideGate(const LogRecord &r)
{
    if (r.flags)
        flagEvents(r);
    const Device plainPollReply = std::exchange(m_plainPollReply, Device::None);
    switch (r.mdb.role) {
    case Role::Command:
    case Role::UnknownCommand:
        if (m_waiting.serial >= 0)
            unanswered(m_waiting);
        m_waiting = r.mdb.role == Role::Command
            ? Command{r.serial, r.timeUs, r.startTick, r.mdb.device, r.mdb.command, r.hidden}
            : Command();
        break;
    case Role::Reply:
        // A good POLL reply that says nothing the gate carries (no facts)
        // still ends the statuses of the one before, once acknowledged.
        if (!r.has(LogRecord::ChecksumError) && !MdbAckGate::hasFacts(r.mdb) && isPoll(r.mdb.command, r.mdb.device))
            m_plainPollReply = r.mdb.device;
        [[fallthrough]];
    case Role::PeripheralAck:
    case Role::PeripheralNak:
    case Role::PeripheralOther:
        m_waiting.serial = -1;
        if (r.mdb.device != Device::None) {
            // A device answers: whatever it missed is over.
            DeviceState &d = state(r.mdb.device);
            if (Q_UNLIKELY(d.stopped))
                answeringAgain(r, d.missed);
            d.stopped = false;
            d.missed = 0;
            d.answered = true;
            if (r.mdb.role == Role::PeripheralAck && isPoll(r.mdb.command, r.mdb.device))
                d.statuses = 0; // nothing to report: the statuses are over
        }
        break;
    case Role::VmcAck:
        if (plainPollReply != Device::None)
            state(plainPollReply).statuses = 0;
        break;
    default:
        break;
    }
}

void EventLog::flagEvents(const LogRecord &r)
{
    const quint8 command = r.mdb.command;
    const quint8 what = r.mdb.role == Role::Command ? OfCommand : OfReply;
    if (r.has(LogRecord::ChecksumError))
        add(entryOf(r, ChecksumError, command, what));
    if (r.has(LogRecord::Nak))
        add(entryOf(r, Nak, command, r.mdb.role == Role::VmcNak ? OfController : OfCommand));
    if (r.has(LogRecord::Ret))
        add(entryOf(r, Ret));
    if (r.has(LogRecord::Late)) {
        Entry e = entryOf(r, LateReply, command);
        e.number = r.gap;
        add(e);
    }
    if (r.has(LogRecord::UnknownCommand))
        add(entryOf(r, UnknownCommand, command));
    if (r.has(LogRecord::UnknownSubcommand)) {
        Entry e = entryOf(r, UnknownSubcommand);
        e.sub = r.mdb.subcommand;
        add(e);
    }
    if (r.has(LogRecord::UnknownData))
        add(entryOf(r, UnknownData, quint8(r.bytes.at(0))));
    if (r.has(LogRecord::LengthError))
        add(entryOf(r, LengthError, command, what));
    if (r.has(LogRecord::Incomplete))
        add(entryOf(r, Incomplete));
}

void EventLog::unanswered(const Command &c)
{
    DeviceState &d = state(c.device);
    ++d.missed;
    if (d.stopped || (!d.answered && d.missed > StopAfterUnanswered))
        return; // said once; a device that never answered is taken as absent
    const bool stops = d.answered && d.missed >= StopAfterUnanswered;
    const Id kind = stops ? StoppedAnswering : UnansweredCommand;
    Entry e;
    e.timeUs = c.timeUs;
    e.tick = c.tick;
    e.kind = kind;
    e.severity = all()[kind].severity;
    e.device = quint8(c.device);
    e.serial = c.serial;
    e.bits = c.hidden ? Hidden : 0;
    e.code = c.command;
    e.number = d.missed;
    if (stops)
        d.stopped = true;
    add(e);
}

void EventLog::answeringAgain(const LogRecord &r, int missed)
{
    Entry e = entryOf(r, AnsweringAgain);
    e.number = missed;
    add(e);
}

void EventLog::facts(const Mdb::Message &m, const MdbAckGate::Origin &origin)
{
    if (m.setup)
        m_setups[size_t(m.device)] = m.setup;
    const bool pollReply = origin.role == Role::Reply && isPoll(origin.command, m.device);
    quint16 now = 0;
    for (const Mdb::Event &e : m.events) {
        const quint8 code = e.type; // 0..15 name a status; the changer's 0x10..0x1F name none
        if (e.kind == Mdb::Event::CoinStatus || e.kind == Mdb::Event::BillStatus) {
            const char *rules = e.kind == Mdb::Event::CoinStatus ? CoinStatusEvents : BillStatusEvents;
            if (code < 16 && rules[code] != Skip)
                now |= quint16(1u << code);
        } else if (m.device == Device::Cashless1 || m.device == Device::Cashless2) {
            readerFact(e, m.device, origin);
        }
    }
    if (pollReply)
        statuses(m.device, now, origin);
}

// The statuses of a POLL reply that its last one did not have.
void EventLog::statuses(Device device, quint16 now, const MdbAckGate::Origin &origin)
{
    DeviceState &d = state(device);
    quint16 fresh = now & ~d.statuses;
    d.statuses = now;
    const bool coin = device == Device::CoinChanger;
    for (; fresh; fresh &= quint16(fresh - 1)) { // each new status, lowest code first
        const quint8 code = quint8(qCountTrailingZeroBits(fresh));
        const char rule = coin ? CoinStatusEvents[code] : BillStatusEvents[code];
        if (rule == Reset) {
            add(entryOf(origin, device, JustReset));
            continue;
        }
        Entry e = entryOf(origin, device, coin ? CoinStatus : BillStatus, code);
        e.severity = severityOf(rule);
        add(e);
    }
}

// What the text of a vend's event says of it: the item and price asked
// for, in money once the reader's setup is known, and whether it was approved.
void EventLog::vendEntry(Entry &entry, const Vend &v, Device device) const
{
    const std::optional<Mdb::Setup> &s = m_setups[size_t(device)];
    entry.item = v.item;
    entry.price = v.price;
    if (v.requested)
        entry.bits |= Requested;
    if (v.approved)
        entry.bits |= Approved;
    if (s) {
        entry.bits |= Scaled;
        entry.scaling = s->scaling;
        entry.sub = s->decimals;
    }
}

void EventLog::readerFact(const Mdb::Event &e, Device device, const MdbAckGate::Origin &origin)
{
    Vend &v = m_vends[device == Device::Cashless2 ? 1 : 0];
    const auto vendEvent = [&](Id kind) {
        Entry entry = entryOf(origin, device, kind);
        vendEntry(entry, v, device);
        add(entry);
    };
    switch (e.kind) {
    case Mdb::Event::VendRequested:
        v = Vend{e.amount, e.item, true, std::nullopt};
        break;
    case Mdb::Event::VendApproved:
        v.approved = e.amount;
        break;
    case Mdb::Event::VendDenied:
        vendEvent(VendDenied);
        v.requested = false;
        break;
    case Mdb::Event::VendCancelled:
        vendEvent(VendCancelled);
        v.requested = false;
        break;
    case Mdb::Event::VendFailed:
        vendEvent(VendFailed);
        break;
    case Mdb::Event::ReaderJustReset:
        add(entryOf(origin, device, JustReset));
        break;
    case Mdb::Event::ReaderMalfunction:
        add(entryOf(origin, device, ReaderMalfunction, e.type));
        break;
    case Mdb::Event::SessionEnded:
    case Mdb::Event::SessionBegun:
        v = Vend();
        break;
    default:
        break;
    }
}
