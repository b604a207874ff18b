// The events' texts and devices, made from what the log keeps of them when
// an event is asked for (see session/events.h).
#include "session/events.h"

#include "base/busmodes.h"
#include "mdb/bill.h"
#include "mdb/cardresponses.h"
#include "mdb/coin.h"
#include "mdb/mdbfacts.h"

#include <QStringBuilder>

using Mdb::Device;
using Severity = Event::Severity;

namespace {

using namespace EventKinds;

// Made once: an event's strings are shared, not built, where they can be.
const QString &deviceName(Device device)
{
    // The enum value is the index, so the entries must keep the order of Device. The first one
    // stands for no device, and a value past the last would read outside the array.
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
    // The high half comes first: 0x0B gives '0' and 'B'. The array has no terminator, so the
    // length 2 has to be passed along.
    const char16_t text[] = {Digits[value >> 4], Digits[value & 0x0F]};
    return QString(reinterpret_cast<const QChar *>(text), 2);
}

QString number(qint64 n) { return QString::number(n); }

// A command by its byte: "POLL (0B)".
QString commandName(quint8 command, Device device)
{
    // Each table is indexed by the low three bits of the command byte, so it has eight entries;
    // nullptr marks a position without a name.
    static const char *const coin[] = {"RESET", "SETUP", "TUBE STATUS", "POLL", "COIN TYPE", "DISPENSE", nullptr,
                                       "EXPANSION"};
    static const char *const bill[] = {"RESET", "SETUP", "SECURITY", "POLL", "BILL TYPE", "ESCROW", "STACKER",
                                       "EXPANSION"};
    static const char *const reader[] = {"RESET", "SETUP", "POLL", "VEND", "READER", "REVALUE", nullptr,
                                         "EXPANSION"};
    // The device must pick the table, because the same low bits mean different commands: 0x0B & 7
    // is 3, which is POLL for the coin changer but would be VEND for a reader. Both cashless
    // devices share the last table. Without a device there is no table, and the byte is shown as
    // "command 0B".
    const char *name = device == Device::CoinChanger     ? coin[command & 7]
                       : device == Device::BillValidator ? bill[command & 7]
                       : device != Device::None          ? reader[command & 7]
                                                         : nullptr;
    if (!name)
        return u"command " % hex2(command);
    return QLatin1String(name) % u" (" % hex2(command) % u')';
}

} // namespace

// The value of e.device decides how the entry is read. One that is neither a device's nor the
// link's belongs to a bus as a whole, and its number then holds the bus mode, not a count.
QString EventLog::deviceText(const Entry &e)
{
    if (e.device < Mdb::DeviceCount)
        return deviceName(Device(e.device));
    if (e.device == LinkDevice)
        return QStringLiteral("link");
    return BusModes::name(int(e.number));
}

Event EventLog::made(const Entry &e) const
{
    Event out;
    out.timeUs = e.timeUs;
    out.severity = e.severity;
    out.device = deviceText(e);
    out.serial = e.serial;
    out.hidden = e.bits & Hidden;
    // A link event's text and count are looked up with linkText(), while a message's sentence is
    // composed by textOf(). The tick is set only for messages and the count only for link events;
    // the other keeps its default.
    if (e.bits & Link) {
        const LinkText &link = linkText(e);
        // A kind from Count upwards is no valid Id, so key() is not asked and the string kept with
        // the link text is used.
        out.kind = e.kind < EventKinds::Count ? key(Id(e.kind)) : link.kind;
        out.text = link.text;
        out.count = link.count;
    } else {
        out.tick = e.tick;
        out.kind = key(Id(e.kind));
        out.text = textOf(e);
    }
    return out;
}

namespace {

// "the vend of item 5 for 2.50" of a vend's event.
QString vendText(const QString &head, quint16 item, quint16 price, bool requested, bool scaled, quint16 scaling,
                 quint8 decimals)
{
    if (!requested)
        return head;
    // 0xFFFF stands for no item number; the phrase is then left out, as in "the vend for 2.50".
    const QString of = item == 0xFFFF ? QString() : u" of item " % number(item);
    // Without scale factors the raw price is shown and marked as such: 50 becomes "50 scaled".
    const QString money = scaled ? MdbFacts::money(price, scaling, decimals) : number(price) + QStringLiteral(" scaled");
    return head % of % u" for " % money;
}

QString statusText(Device device, bool coin, quint8 code)
{
    QString name = coin ? Coin::statusName(code) : Bill::statusName(code);
    if (name.isEmpty())
        name = u"an unknown status 0x" % hex2(code);
    return The(device) % u" reports: " % name;
}

} // namespace

// The sentence of a message's event, as the event says it.
QString EventLog::textOf(const Entry &e)
{
    // The entry's device can also be a link or bus marker, beyond the range of the name tables;
    // such a value becomes None, which reads "a device".
    const Device d = e.device < Mdb::DeviceCount ? Device(e.device) : Device::None;
    // The return type is spelled out because the two % expressions have different types, which a
    // deduced return would not accept; it also turns them into a finished QString.
    const auto what = [&]() -> QString {
        if (e.form == OfCommand)
            return commandName(e.code, d) % u" to " % the(d);
        return u"a reply of " % the(d);
    };
    const auto vend = [&](bool capital) {
        // e.sub carries the decimal places here, but the sub-command byte in UnknownSubcommand:
        // the entry's small fields are reused from kind to kind.
        return vendText(capital ? QStringLiteral("The vend") : QStringLiteral("the vend"), e.item, e.price,
                        e.bits & Requested, e.bits & Scaled, e.scaling, e.sub);
    };
    switch (Id(e.kind)) {
    case ChecksumError:
        if (e.form == OfBus)
            return u"Checksum error in a message of the " % BusModes::name(int(e.number)) % u" bus";
        return u"Checksum error in " % what();
    case Nak:
        if (e.form == OfController)
            return u"The controller NAKed a reply of " % the(d);
        return The(d) % u" NAKed " % commandName(e.code, d);
    case Ret:
        return u"The controller asked " % the(d) % u" to send its reply again (RET)";
    case LateReply:
        return u"Late answer of " % the(d) % u": " % number(e.number) % u" ticks after " % commandName(e.code, d);
    case UnknownCommand:
        return u"Unknown command 0x" % hex2(e.code);
    case UnknownSubcommand:
        return u"Unknown EXPANSION sub-command 0x" % hex2(e.sub) % u" to " % the(d);
    case UnknownData:
        return u"Unknown acknowledgement 0x" % hex2(e.code);
    case LengthError:
        return u"Length error in " % what();
    case Incomplete:
        return u"An activity cut off by the end of a reply of " % the(d);
    case UnansweredCommand:
        return commandName(e.code, d) % u" to " % the(d) % u" got no answer";
    case StoppedAnswering:
        return The(d) % u" stopped answering: " % number(e.number) % u" commands in a row without an answer";
    case AnsweringAgain:
        return The(d) % u" answers again after " % number(e.number) % u" commands without an answer";
    case JustReset:
        return The(d) % u" reports JUST RESET";
    case CoinStatus:
    case BillStatus:
        return statusText(d, e.kind == CoinStatus, e.code);
    case ReaderMalfunction:
        return The(d) % u" reports a malfunction: error code 0x" % hex2(e.code) % u" (" % malfunctionKind(e.code)
            % u')';
    case VendDenied:
        return The(d) % u" denied " % vend(false);
    case VendCancelled:
        return vend(true) % u" was cancelled (VEND CANCEL, answered by VEND DENIED)";
    // The Approved bit adds who had approved: "VEND FAILURE: the vend of item 5 for 2.50 failed
    // after cashless 1 approved it".
    case VendFailed:
        return u"VEND FAILURE: " % vend(false)
            + (e.bits & Approved ? u" failed after " % the(d) % u" approved it" : QStringLiteral(" failed"));
    // A kind without a sentence here gets an empty text. Link events do not come this way, as
    // made() takes their text from linkText().
    default:
        break;
    }
    return QString();
}
