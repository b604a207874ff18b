// What makes an event of a message: its flags, the pairing of commands with
// answers, and the acknowledged facts of replies (see session/events.h).
#include "session/events.h"

#include "base/busmodes.h"
#include "mdb/bill.h"
#include "mdb/cardresponses.h"
#include "mdb/coin.h"
#include "mdb/mdbfacts.h"

#include <QStringBuilder>

using Mdb::Device;
using Mdb::Role;
using Severity = Event::Severity;

namespace {

constexpr int ModeMdb = 0;

using namespace EventKinds;

// Made once: an event's strings are shared, not built, where they can be.
const QString &deviceName(Device device)
{
    static const QString names[] = {QStringLiteral("MDB"), QStringLiteral("coin changer"),
                                    QStringLiteral("bill validator"), QStringLiteral("cashless 1"),
                                    QStringLiteral("cashless 2")};
    return names[size_t(device)];
}

// "the coin changer", "cashless 1", or "a device" for a message of none.
const QString &the(Device device)
{
    static const QString names[] = {QStringLiteral("a device"), QStringLiteral("the coin changer"),
                                    QStringLiteral("the bill validator"), QStringLiteral("cashless 1"),
                                    QStringLiteral("cashless 2")};
    return names[size_t(device)];
}

// The same at the start of a sentence.
const QString &The(Device device)
{
    static const QString names[] = {QStringLiteral("A device"), QStringLiteral("The coin changer"),
                                    QStringLiteral("The bill validator"), QStringLiteral("Cashless 1"),
                                    QStringLiteral("Cashless 2")};
    return names[size_t(device)];
}

// Two upper-case hex digits.
QString hex2(quint8 value)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    const char16_t text[] = {Digits[value >> 4], Digits[value & 0x0F]};
    return QString(reinterpret_cast<const QChar *>(text), 2);
}

QString number(qint64 n) { return QString::number(n); }

// A command by its byte: "POLL (0B)".
QString commandName(quint8 command, Device device)
{
    static const char *const coin[] = {"RESET", "SETUP", "TUBE STATUS", "POLL", "COIN TYPE", "DISPENSE", nullptr,
                                       "EXPANSION"};
    static const char *const bill[] = {"RESET", "SETUP", "SECURITY", "POLL", "BILL TYPE", "ESCROW", "STACKER",
                                       "EXPANSION"};
    static const char *const reader[] = {"RESET", "SETUP", "POLL", "VEND", "READER", "REVALUE", nullptr,
                                         "EXPANSION"};
    const char *name = device == Device::CoinChanger     ? coin[command & 7]
                       : device == Device::BillValidator ? bill[command & 7]
                       : device != Device::None          ? reader[command & 7]
                                                         : nullptr;
    if (!name)
        return u"command " % hex2(command);
    return QLatin1String(name) % u" (" % hex2(command) % u')';
}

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

void EventLog::add(qint64 serial, bool hidden, qint64 timeUs, quint32 tick, const QString &device, Id kind,
                   QString text, std::optional<Severity> severity)
{
    Event e;
    e.timeUs = timeUs;
    e.tick = tick;
    e.kind = key(kind);
    e.severity = severity ? *severity : all()[kind].severity;
    e.device = device;
    e.text = std::move(text);
    e.serial = serial;
    e.hidden = hidden;
    add(std::move(e), kind);
}

void EventLog::add(const LogRecord &r, Id kind, QString text, std::optional<Severity> severity)
{
    add(r.serial, r.hidden, r.timeUs, r.startTick, r.mode == ModeMdb ? deviceName(r.mdb.device) : BusModes::name(r.mode),
        kind, std::move(text), severity);
}

void EventLog::add(const MdbAckGate::Origin &o, Device device, Id kind, QString text, std::optional<Severity> severity)
{
    add(o.serial, o.hidden, o.timeUs, o.tick, deviceName(device), kind, std::move(text), severity);
}

void EventLog::record(const LogRecord &r)
{
    if (r.mode == ModeMdb && !r.bytes.isEmpty())
        mdbRecord(r);
    else if (r.has(LogRecord::ChecksumError))
        add(r, ChecksumError, u"Checksum error in a message of the " % BusModes::name(r.mode) % u" bus");
}

void EventLog::mdbRecord(const LogRecord &r)
{
    if (r.flags)
        flagEvents(r);
    pairing(r);
    plainPollReply(r);
    m_gate.feed(r, [this](const Mdb::Message &m, const MdbAckGate::Origin &origin) { facts(m, origin); });
}

// A good POLL reply that says nothing the gate carries (no facts) still ends
// the statuses of the one before, once acknowledged.
void EventLog::plainPollReply(const LogRecord &r)
{
    const Role role = r.mdb.role;
    if (role == Role::VmcAck && m_plainPollReply != Device::None)
        state(m_plainPollReply).statuses = 0;
    m_plainPollReply = Device::None;
    if (role == Role::Reply && !r.has(LogRecord::ChecksumError) && !MdbAckGate::hasFacts(r.mdb)
        && isPoll(r.mdb.command, r.mdb.device))
        m_plainPollReply = r.mdb.device;
}

void EventLog::flagEvents(const LogRecord &r)
{
    const Device d = r.mdb.device;
    const auto what = [&]() -> QString {
        if (r.mdb.role == Role::Command)
            return commandName(r.mdb.command, d) % u" to " % the(d);
        return u"a reply of " % the(d);
    };
    if (r.has(LogRecord::ChecksumError))
        add(r, ChecksumError, u"Checksum error in " % what());
    if (r.has(LogRecord::Nak)) {
        if (r.mdb.role == Role::VmcNak)
            add(r, Nak, u"The controller NAKed a reply of " % the(d));
        else
            add(r, Nak, The(d) % u" NAKed " % commandName(r.mdb.command, d));
    }
    if (r.has(LogRecord::Ret))
        add(r, Ret, u"The controller asked " % the(d) % u" to send its reply again (RET)");
    if (r.has(LogRecord::Late))
        add(r, LateReply, u"Late answer of " % the(d) % u": " % number(r.gap) % u" ticks after "
                              % commandName(r.mdb.command, d));
    if (r.has(LogRecord::UnknownCommand))
        add(r, UnknownCommand, u"Unknown command 0x" % hex2(r.mdb.command));
    if (r.has(LogRecord::UnknownSubcommand))
        add(r, UnknownSubcommand, u"Unknown EXPANSION sub-command 0x" % hex2(r.mdb.subcommand) % u" to " % the(d));
    if (r.has(LogRecord::UnknownData))
        add(r, UnknownData, u"Unknown acknowledgement 0x" % hex2(quint8(r.bytes.at(0))));
    if (r.has(LogRecord::LengthError))
        add(r, LengthError, u"Length error in " % what());
    if (r.has(LogRecord::Incomplete))
        add(r, Incomplete, u"An activity cut off by the end of a reply of " % the(d));
}

void EventLog::pairing(const LogRecord &r)
{
    switch (r.mdb.role) {
    case Role::Command:
    case Role::UnknownCommand:
        if (m_waiting)
            unanswered(*m_waiting);
        m_waiting.reset();
        if (r.mdb.role == Role::Command)
            m_waiting = Command{r.serial, r.timeUs, r.startTick, r.mdb.device, r.mdb.command, r.hidden};
        break;
    case Role::Reply:
    case Role::PeripheralAck:
    case Role::PeripheralNak:
    case Role::PeripheralOther:
        m_waiting.reset();
        if (r.mdb.device != Device::None)
            answered(r);
        break;
    default:
        break;
    }
}

void EventLog::unanswered(const Command &c)
{
    DeviceState &d = state(c.device);
    ++d.missed;
    if (d.stopped || (!d.answered && d.missed > StopAfterUnanswered))
        return; // said once; a device that never answered is taken as absent
    if (d.answered && d.missed >= StopAfterUnanswered) {
        d.stopped = true;
        d.stoppedSinceUs = c.timeUs;
        add(c.serial, c.hidden, c.timeUs, c.tick, deviceName(c.device), StoppedAnswering,
            The(c.device) % u" stopped answering: " % number(d.missed) % u" commands in a row without an answer",
            std::nullopt);
        return;
    }
    add(c.serial, c.hidden, c.timeUs, c.tick, deviceName(c.device), UnansweredCommand,
        commandName(c.command, c.device) % u" to " % the(c.device) % u" got no answer", std::nullopt);
}

void EventLog::answered(const LogRecord &r)
{
    DeviceState &d = state(r.mdb.device);
    if (d.stopped) {
        add(r, AnsweringAgain, The(r.mdb.device) % u" answers again after " % number(d.missed)
                                   % u" commands without an answer");
    }
    d.stopped = false;
    d.missed = 0;
    d.answered = true;
    if (r.mdb.role == Role::PeripheralAck && isPoll(r.mdb.command, r.mdb.device))
        d.statuses = 0; // nothing to report: the statuses are over
}

void EventLog::facts(const Mdb::Message &m, const MdbAckGate::Origin &origin)
{
    if (m.setup)
        state(m.device).setup = m.setup;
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
    const quint16 fresh = now & ~d.statuses;
    d.statuses = now;
    const bool coin = device == Device::CoinChanger;
    for (quint8 code = 0; code < 16; ++code) {
        if (!(fresh & (1u << code)))
            continue;
        const char rule = coin ? CoinStatusEvents[code] : BillStatusEvents[code];
        if (rule == Reset) {
            add(origin, device, JustReset, The(device) % u" reports JUST RESET");
            continue;
        }
        QString name = coin ? Coin::statusName(code) : Bill::statusName(code);
        if (name.isEmpty())
            name = u"an unknown status 0x" % hex2(code);
        add(origin, device, coin ? CoinStatus : BillStatus, The(device) % u" reports: " % name, severityOf(rule));
    }
}

QString EventLog::price(Device device, quint16 units) const
{
    const std::optional<Mdb::Setup> &s = m_devices[size_t(device)].setup;
    return s ? MdbFacts::money(units, s->scaling, s->decimals) : number(units) + QStringLiteral(" scaled");
}

void EventLog::readerFact(const Mdb::Event &e, Device device, const MdbAckGate::Origin &origin)
{
    Vend &v = m_vends[device == Device::Cashless2 ? 1 : 0];
    // "the vend of item 5 for 2.50", made only for an event.
    const auto vend = [&](bool capital) -> QString {
        const QString head = capital ? QStringLiteral("The vend") : QStringLiteral("the vend");
        if (!v.requested)
            return head;
        const QString item = v.item == 0xFFFF ? QString() : u" of item " % number(v.item);
        return head % item % u" for " % price(device, v.price);
    };
    switch (e.kind) {
    case Mdb::Event::VendRequested:
        v = Vend{e.amount, e.item, true, std::nullopt};
        break;
    case Mdb::Event::VendApproved:
        v.approved = e.amount;
        break;
    case Mdb::Event::VendDenied:
        add(origin, device, VendDenied, The(device) % u" denied " % vend(false));
        v.requested = false;
        break;
    case Mdb::Event::VendCancelled:
        add(origin, device, VendCancelled, vend(true) % u" was cancelled (VEND CANCEL, answered by VEND DENIED)");
        v.requested = false;
        break;
    case Mdb::Event::VendFailed:
        add(origin, device, VendFailed, u"VEND FAILURE: " % vend(false)
                + (v.approved ? u" failed after " % the(device) % u" approved it" : QStringLiteral(" failed")));
        break;
    case Mdb::Event::ReaderJustReset:
        add(origin, device, JustReset, The(device) % u" reports JUST RESET");
        break;
    case Mdb::Event::ReaderMalfunction:
        add(origin, device, ReaderMalfunction, The(device) % u" reports a malfunction: error code 0x" % hex2(e.type)
                                                   % u" (" % malfunctionKind(e.type) % u')');
        break;
    case Mdb::Event::SessionEnded:
    case Mdb::Event::SessionBegun:
        v = Vend();
        break;
    default:
        break;
    }
}
