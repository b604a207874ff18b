// What makes an event of a message: its flags, the pairing of commands with
// answers, and the acknowledged facts of replies (see session/events.h).
#include "session/events.h"

#include "base/busmodes.h"
#include "mdb/bill.h"
#include "mdb/cardresponses.h"
#include "mdb/coin.h"
#include "mdb/mdbfacts.h"

using Mdb::Device;
using Mdb::Role;
using Severity = Event::Severity;

namespace {

constexpr int ModeMdb = 0;

QString deviceName(Device device)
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
    return QStringLiteral("MDB");
}

// "the coin changer", "cashless 1", or "a device" for a message of none.
QString the(Device device)
{
    if (device == Device::Cashless1 || device == Device::Cashless2)
        return deviceName(device);
    return device == Device::None ? QStringLiteral("a device") : QStringLiteral("the ") + deviceName(device);
}

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString hex2(quint8 value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

// A command by its byte: "POLL (0B)".
QString commandName(quint8 command, Device device)
{
    const char *name = nullptr;
    if (device == Device::CoinChanger) {
        const char *const names[] = {"RESET", "SETUP", "TUBE STATUS", "POLL", "COIN TYPE", "DISPENSE", nullptr,
                                     "EXPANSION"};
        name = names[command & 7];
    } else if (device == Device::BillValidator) {
        const char *const names[] = {"RESET", "SETUP", "SECURITY", "POLL", "BILL TYPE", "ESCROW", "STACKER",
                                     "EXPANSION"};
        name = names[command & 7];
    } else if (device != Device::None) {
        const char *const names[] = {"RESET", "SETUP", "POLL", "VEND", "READER", "REVALUE", nullptr, "EXPANSION"};
        name = names[command & 7];
    }
    const QString code = hex2(command);
    return name ? QStringLiteral("%1 (%2)").arg(QLatin1String(name), code) : QStringLiteral("command ") + code;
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

QString itemPhrase(quint16 item)
{
    return item == 0xFFFF ? QStringLiteral("the vend") : QStringLiteral("the vend of item %1").arg(item);
}

} // namespace

void EventLog::add(const LogRecord &r, const char *kind, QString text, std::optional<Severity> severity)
{
    Event e;
    e.timeUs = r.timeUs;
    e.tick = r.startTick;
    e.kind = QLatin1String(kind);
    e.severity = severity ? *severity : EventKinds::severity(e.kind);
    e.device = r.mode == ModeMdb ? deviceName(r.mdb.device) : BusModes::name(r.mode);
    e.text = std::move(text);
    e.serial = r.serial;
    add(std::move(e));
}

void EventLog::add(const MdbAckGate::Origin &o, Device device, const char *kind, QString text,
                   std::optional<Severity> severity)
{
    Event e;
    e.timeUs = o.timeUs;
    e.tick = o.tick;
    e.kind = QLatin1String(kind);
    e.severity = severity ? *severity : EventKinds::severity(e.kind);
    e.device = deviceName(device);
    e.text = std::move(text);
    e.serial = o.serial;
    add(std::move(e));
}

void EventLog::record(const LogRecord &r)
{
    if (r.mode == ModeMdb && !r.bytes.isEmpty()) {
        mdbRecord(r);
    } else if (r.has(LogRecord::ChecksumError)) {
        add(r, "checksum-error", QStringLiteral("Checksum error in a message of the %1 bus").arg(BusModes::name(r.mode)));
    }
}

void EventLog::mdbRecord(const LogRecord &r)
{
    if (r.flags)
        flagEvents(r);
    pairing(r);
    m_gate.feed(r, [this](const Mdb::Message &m, const MdbAckGate::Origin &origin) { facts(m, origin); });
}

void EventLog::flagEvents(const LogRecord &r)
{
    const Device d = r.mdb.device;
    const bool command = r.mdb.role == Role::Command;
    const QString what = command ? commandName(r.mdb.command, d) + QStringLiteral(" to ") + the(d)
                                 : QStringLiteral("a reply of ") + the(d);
    if (r.has(LogRecord::ChecksumError))
        add(r, "checksum-error", QStringLiteral("Checksum error in ") + what);
    if (r.has(LogRecord::Nak)) {
        if (r.mdb.role == Role::VmcNak)
            add(r, "nak", QStringLiteral("The controller NAKed a reply of ") + the(d));
        else
            add(r, "nak", capitalised(the(d)) + QStringLiteral(" NAKed ") + commandName(r.mdb.command, d));
    }
    if (r.has(LogRecord::Ret))
        add(r, "ret", QStringLiteral("The controller asked ") + the(d) + QStringLiteral(" to send its reply again (RET)"));
    if (r.has(LogRecord::Late))
        add(r, "late-reply", QStringLiteral("Late answer of %1: %2 ticks after %3")
                                 .arg(the(d)).arg(r.gap).arg(commandName(r.mdb.command, d)));
    if (r.has(LogRecord::UnknownCommand))
        add(r, "unknown-command", QStringLiteral("Unknown command 0x") + hex2(r.mdb.command));
    if (r.has(LogRecord::UnknownSubcommand))
        add(r, "unknown-subcommand", QStringLiteral("Unknown EXPANSION sub-command 0x%1 to %2")
                                         .arg(hex2(r.mdb.subcommand), the(d)));
    if (r.has(LogRecord::UnknownData))
        add(r, "unknown-data", QStringLiteral("Unknown acknowledgement 0x") + hex2(quint8(r.bytes.at(0))));
    if (r.has(LogRecord::LengthError))
        add(r, "length-error", QStringLiteral("Length error in ") + what);
    if (r.has(LogRecord::Incomplete))
        add(r, "incomplete", QStringLiteral("An activity cut off by the end of a reply of ") + the(d));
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
            m_waiting = Command{r.serial, r.timeUs, r.startTick, r.mdb.device, r.mdb.command};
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
    LogRecord r; // the command's place
    r.mode = ModeMdb;
    r.serial = c.serial;
    r.timeUs = c.timeUs;
    r.startTick = c.tick;
    r.mdb.device = c.device;
    if (d.answered && d.missed >= StopAfterUnanswered) {
        d.stopped = true;
        d.stoppedSinceUs = c.timeUs;
        add(r, "stopped-answering", QStringLiteral("%1 stopped answering: %2 commands in a row without an answer")
                                        .arg(capitalised(the(c.device))).arg(d.missed));
        return;
    }
    add(r, "unanswered-command", QStringLiteral("%1 to %2 got no answer").arg(commandName(c.command, c.device), the(c.device)));
}

void EventLog::answered(const LogRecord &r)
{
    DeviceState &d = state(r.mdb.device);
    if (d.stopped) {
        add(r, "answering-again", QStringLiteral("%1 answers again after %2 commands without an answer")
                                      .arg(capitalised(the(r.mdb.device))).arg(d.missed));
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
            add(origin, device, "just-reset", capitalised(the(device)) + QStringLiteral(" reports JUST RESET"));
            continue;
        }
        QString name = coin ? Coin::statusName(code) : Bill::statusName(code);
        if (name.isEmpty())
            name = QStringLiteral("an unknown status 0x%1").arg(hex2(code));
        add(origin, device, coin ? "coin-status" : "bill-status",
            capitalised(the(device)) + QStringLiteral(" reports: ") + name, severityOf(rule));
    }
}

QString EventLog::price(Device device, quint16 units) const
{
    const std::optional<Mdb::Setup> &s = m_devices[size_t(device)].setup;
    return s ? MdbFacts::money(units, s->scaling, s->decimals) : QStringLiteral("%1 scaled").arg(units);
}

void EventLog::readerFact(const Mdb::Event &e, Device device, const MdbAckGate::Origin &origin)
{
    Vend &v = m_vends[device == Device::Cashless2 ? 1 : 0];
    const QString reader = deviceName(device);
    const QString vend = v.requested ? itemPhrase(v.item) + QStringLiteral(" for ") + price(device, v.price)
                                     : QStringLiteral("the vend");
    switch (e.kind) {
    case Mdb::Event::VendRequested:
        v = Vend{e.amount, e.item, true, std::nullopt};
        break;
    case Mdb::Event::VendApproved:
        v.approved = e.amount;
        break;
    case Mdb::Event::VendDenied:
        add(origin, device, "vend-denied", capitalised(reader) + QStringLiteral(" denied ") + vend);
        v.requested = false;
        break;
    case Mdb::Event::VendCancelled:
        add(origin, device, "vend-cancelled", capitalised(vend)
                + QStringLiteral(" was cancelled (VEND CANCEL, answered by VEND DENIED)"));
        v.requested = false;
        break;
    case Mdb::Event::VendFailed:
        add(origin, device, "vend-failed", QStringLiteral("VEND FAILURE: ") + vend
                + (v.approved ? QStringLiteral(" failed after %1 approved it").arg(reader) : QStringLiteral(" failed")));
        break;
    case Mdb::Event::ReaderJustReset:
        add(origin, device, "just-reset", capitalised(reader) + QStringLiteral(" reports JUST RESET"));
        break;
    case Mdb::Event::ReaderMalfunction:
        add(origin, device, "reader-malfunction", QStringLiteral("%1 reports a malfunction: error code 0x%2 (%3)")
                .arg(capitalised(reader), hex2(e.type), malfunctionKind(e.type)));
        break;
    case Mdb::Event::SessionEnded:
    case Mdb::Event::SessionBegun:
        v = Vend();
        break;
    default:
        break;
    }
}
