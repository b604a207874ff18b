// MDB::interpretor: classifies one MDB message by its mode bits, checks it,
// routes a VMC command to its device by the command byte and decodes a
// peripheral response against the last command on the wire. The record it
// fills serves the log line, the summary and the export alike.
#include "mdb/mdb.h"

#include "link/bytes.h"
#include "mdb/bill.h"
#include "mdb/card.h"
#include "mdb/coin.h"
#include "mdb/mdbfacts.h"

#include <QStringList>

using Mdb::Role;

namespace {

using Decoder = void (*)(Reading &reading, const unsigned char *data, int count);

struct Device
{
    ByteSet MDB::*commands;
    LineColour colour;
    Mdb::Device device;
};

// Looked up in this order.
const Device Devices[] = {
    {&MDB::coinCommands, LineColour::Green, Mdb::Device::CoinChanger},
    {&MDB::billCommands, LineColour::Blue, Mdb::Device::BillValidator},
    {&MDB::cashlessCommands, LineColour::Brown, Mdb::Device::Cashless1},
    {&MDB::cashless2Commands, LineColour::Magenta, Mdb::Device::Cashless2},
};

// The second cashless device's commands are the first one's plus 0x50 and
// read the same.
constexpr quint8 SecondReaderOffset = 0x50;

// What a recognised command shows: its name, or the decoding of the bytes
// between the command byte and the checksum. Commands not listed show nothing
// (their reply is what gets decoded); COIN TYPE, DISPENSE and the two
// EXPANSIONs have their own steps.
struct CommandReading
{
    quint8 code;
    const char *name;
    Decoder decoder;
};

const CommandReading CommandReadings[] = {
    {0x08, "RESET", nullptr},
    {0x09, "SETUP", nullptr},
    {0x0A, "TUBE STATUS", nullptr},
    {0x0B, "POLL", nullptr},
    {0x30, "RESET", nullptr},
    {0x31, "SETUP", nullptr},
    {0x32, nullptr, Bill::security},
    {0x33, "POLL", nullptr},
    {0x34, nullptr, Bill::billType},
    {0x35, nullptr, Bill::escrow},
    {0x36, "STACKER", nullptr},
    {0x10, "RESET", nullptr},
    {0x11, nullptr, Card::setup},
    {0x12, "POLL", nullptr},
    {0x13, nullptr, Card::vend},
    {0x17, nullptr, Card::expansion},
};

constexpr int AnySubcommand = -1;

// Replies decoded against the command they answer (and the bill validator's
// EXPANSION sub-command); the decoder gets every byte but the checksum.
struct ResponseReading
{
    quint8 command;
    int subcommand;
    Decoder decoder;
};

const ResponseReading ResponseReadings[] = {
    {0x12, AnySubcommand, Card::poll},
    {0x31, AnySubcommand, Bill::setup},
    {0x33, AnySubcommand, Bill::poll},
    {0x36, AnySubcommand, Bill::stacker},
    {0x37, 0x00, Bill::identification},
    {0x37, 0x02, Bill::identificationWithOptions},
};

struct CoinReply
{
    quint8 command;
    int subcommand; // EXPANSION sub-command, or AnySubcommand
    void (*decode)(Reading &reading, const QByteArray &data);
};

const CoinReply CoinReplies[] = {
    {0x09, AnySubcommand, Coin::setupInformation},
    {0x0A, AnySubcommand, Coin::tubeStatus},
    {0x0F, 0x00, Coin::identification},
    {0x0F, 0x05, Coin::changerDiagnosticStatus},
};

struct Acknowledgement
{
    quint8 byte;
    const char *text;
    Role role;
    quint16 flags;
};

const Acknowledgement Acknowledgements[] = {
    {0x00, "VMC ACK", Role::VmcAck, 0},
    {0xAA, "VMC RET", Role::VmcRet, LogRecord::Ret},
    {0xFF, "VMC NAK", Role::VmcNak, LogRecord::Nak},
};

// The names of the tables above as strings, made once: the readings of the
// commands and acknowledgements seen on every poll are handed out without an
// allocation of their own.
const QString &commandName(const CommandReading &reading)
{
    static const QStringList names = [] {
        QStringList list;
        for (const CommandReading &r : CommandReadings)
            list.append(QLatin1String(r.name));
        return list;
    }();
    return names.at(&reading - CommandReadings);
}

const QString &acknowledgementText(const Acknowledgement &acknowledgement)
{
    static const QStringList texts = [] {
        QStringList list;
        for (const Acknowledgement &a : Acknowledgements)
            list.append(QLatin1String(a.text));
        return list;
    }();
    return texts.at(&acknowledgement - Acknowledgements);
}

QString hex2(quint8 value) { return QStringLiteral("%1").arg(value, 2, 16, QChar('0')); }

using Bytes::data;

} // namespace

void MDB::interpretor(LogRecord &r)
{
    const QByteArray &modes = r.modeBits;
    if (modes.front() == 1) {
        command(r);
    } else {
        answer(r);
        if (modes.back() == 1)
            response(r);
        else
            acknowledgement(r);
        markIfLate();
    }
    if (r.reading.flags & Reading::LengthError)
        r.flags |= LogRecord::LengthError;
    if (r.reading.flags & Reading::Incomplete)
        r.flags |= LogRecord::Incomplete;
}

Mdb::Device MDB::deviceOf(quint8 command) const
{
    for (const Device &device : Devices) {
        if ((this->*device.commands).contains(command))
            return device.device;
    }
    return Mdb::Device::None;
}

// Checks the checksum of a command or reply; a failure opens the reading with
// "FCC err ". The facts of a message count only when it holds.
void MDB::checkSum(LogRecord &r)
{
    if (Bytes::checksumHolds(r.bytes))
        return;
    r.flags |= LogRecord::ChecksumError;
    r.checksumNote = true;
}

void MDB::command(LogRecord &r)
{
    const QByteArray &bytes = r.bytes;
    const quint8 code = quint8(bytes.at(0));
    for (const Device &device : Devices) {
        if ((this->*device.commands).contains(code)) {
            activeCommand = code;
            lineColor = device.colour;
            r.mdb.role = Role::Command;
            r.mdb.device = device.device;
            r.mdb.command = code;
            checkSum(r);
            commandReading(r);
            if (!r.has(LogRecord::ChecksumError)) {
                MdbFacts::addCommandFacts(r);
                pairVendCancel(r);
            }
            return;
        }
    }
    if (bytes.size() == 1) {
        oneByteReply(r);
        return;
    }
    activeCommand = 0;
    lineColor = LineColour::Red;
    r.mdb.role = Role::UnknownCommand;
    r.mdb.command = code;
    r.flags |= LogRecord::UnknownCommand;
    r.reading.text += QLatin1String("unknow command 0x") + hex2(code);
}

void MDB::commandReading(LogRecord &r)
{
    const QByteArray &bytes = r.bytes;
    quint8 code = quint8(bytes.at(0));
    if (code == 0x0C)
        return Coin::coinType(r.reading, bytes);
    if (code == 0x0D)
        return Coin::dispense(r.reading, bytes, coinSetup ? &*coinSetup : nullptr);
    if (code == 0x0F)
        return coinExpansion(r);
    if (code == 0x37)
        return billExpansion(r);
    if (cashless2Commands.contains(code))
        code -= SecondReaderOffset;
    for (const CommandReading &c : CommandReadings) {
        if (c.code != code)
            continue;
        // A one-byte command hands a count of -1: the decoder treats it as too short.
        if (c.decoder)
            c.decoder(r.reading, data(bytes) + 1, int(bytes.size()) - 2);
        else
            r.reading.append(commandName(c));
        return;
    }
}

void MDB::coinExpansion(LogRecord &r)
{
    expansionSubcommand = r.bytes.size() > 1 ? quint8(r.bytes.at(1)) : 0;
    r.mdb.subcommand = expansionSubcommand;
    if (!coinExpansionCommands.contains(expansionSubcommand)) {
        lineColor = LineColour::Red;
        r.flags |= LogRecord::UnknownSubcommand;
    }
    Coin::expansion(r.reading, r.bytes);
}

void MDB::billExpansion(LogRecord &r)
{
    billExpansionSubcommand = r.bytes.size() > 1 ? quint8(r.bytes.at(1)) : 0;
    r.mdb.subcommand = billExpansionSubcommand;
    if (!Bill::hasExpansionSubcommand(billExpansionSubcommand)) {
        lineColor = LineColour::Red;
        r.flags |= LogRecord::UnknownSubcommand;
    }
    Bill::expansion(r.reading, data(r.bytes) + 1, int(r.bytes.size()) - 2);
}

// A byte with the mode bit that is no command: a peripheral's one-byte
// reply, ACK, NAK or another byte, to the command on the wire.
void MDB::oneByteReply(LogRecord &r)
{
    const quint8 byte = quint8(r.bytes.at(0));
    answer(r);
    r.mdb.role = byte == 0x00 ? Role::PeripheralAck : byte == 0xFF ? Role::PeripheralNak : Role::PeripheralOther;
    if (byte == 0xFF)
        r.flags |= LogRecord::Nak;
    if (byte != 0x00)
        return;
    markIfLate();
    r.reading.append(u"Peripheral ACK");
}

// An answer goes with the command that is waiting for one.
void MDB::answer(LogRecord &r)
{
    r.mdb.device = deviceOf(activeCommand);
    r.mdb.command = activeCommand;
    r.mdb.subcommand = activeCommand == 0x0F ? expansionSubcommand
        : activeCommand == 0x37              ? billExpansionSubcommand
                                             : 0;
    if (gap > Mdb::LateGap && r.modeBits.back() == 1)
        r.flags |= LogRecord::Late;
}

void MDB::response(LogRecord &r)
{
    const QByteArray &bytes = r.bytes;
    r.mdb.role = Role::Reply;
    checkSum(r);
    const bool good = !r.has(LogRecord::ChecksumError);
    if (good) {
        MdbFacts::addReplyFacts(r);
        pairVendCancel(r);
    }
    if (activeCommand == 0x09 && good && r.mdb.setup)
        coinSetup = r.mdb.setup; // the coin values of later POLL replies
    if (activeCommand == 0x0B)
        return Coin::pollReply(r.reading, bytes, coinSetup ? &*coinSetup : nullptr);
    for (const CoinReply &c : CoinReplies) {
        if (c.command == activeCommand && (c.subcommand == AnySubcommand || c.subcommand == expansionSubcommand))
            return c.decode(r.reading, bytes);
    }
    const quint8 command = cashless2Commands.contains(activeCommand)
        ? quint8(activeCommand - SecondReaderOffset) : activeCommand;
    for (const ResponseReading &c : ResponseReadings) {
        if (c.command == command && (c.subcommand == AnySubcommand || c.subcommand == billExpansionSubcommand))
            return c.decoder(r.reading, data(bytes), int(bytes.size()) - 1);
    }
}

void MDB::acknowledgement(LogRecord &r)
{
    const QByteArray &bytes = r.bytes;
    if (bytes.size() == 1) {
        for (const Acknowledgement &a : Acknowledgements) {
            if (quint8(bytes.at(0)) == a.byte) {
                r.mdb.role = a.role;
                r.flags |= a.flags;
                r.reading.append(acknowledgementText(a));
                return;
            }
        }
    }
    lineColor = LineColour::Red;
    r.mdb.role = Role::UnknownData;
    r.flags |= LogRecord::UnknownData;
    r.reading.text += QLatin1String("unknow data 0x") + hex2(quint8(bytes.at(0)));
}

// A reader answers the VMC's VEND CANCEL with VEND DENIED, at once or to a
// later POLL; that denial is the cancel's, until the next vend or session.
// (A denial sent again after a NAK or RET is still the cancel's.)
void MDB::pairVendCancel(LogRecord &r)
{
    const Mdb::Device device = r.mdb.device;
    if (device != Mdb::Device::Cashless1 && device != Mdb::Device::Cashless2)
        return;
    bool &pending = vendCancelPending[device == Mdb::Device::Cashless2 ? 1 : 0];
    if (r.mdb.role == Role::Command && (r.mdb.command & 0x0F) == 0x00) // RESET
        pending = false;
    for (Mdb::Event &e : r.mdb.events) {
        switch (e.kind) {
        case Mdb::Event::VendCancelRequested:
            pending = true;
            break;
        case Mdb::Event::VendRequested:
        case Mdb::Event::SessionCompleted:
        case Mdb::Event::SessionEnded:
        case Mdb::Event::SessionBegun:
            pending = false;
            break;
        case Mdb::Event::VendDenied:
            if (pending)
                e.kind = Mdb::Event::VendCancelled;
            break;
        default:
            break;
        }
    }
}

void MDB::markIfLate()
{
    if (gap > Mdb::LateGap)
        lineColor = LineColour::Red;
}
