// MDB::interpretor: classifies one MDB message by its mode bits, checks it,
// routes a VMC command to its device by the command byte and decodes a
// peripheral response against the last recognised command.
#include "mdb/mdb.h"

#include "mdb/bill.h"
#include "mdb/card.h"
#include "mdb/coin.h"
#include "mdb/mdbfacts.h"
#include "monitors/monitorhost.h"

#include <QStringList>

namespace {

const QString FccError = QStringLiteral("<span style='color: red;'>FCC err </span>");
const QString Red = QStringLiteral("red");
constexpr qint32 LateGap = 5; // a reply or acknowledgement after more ticks is late

using Decoder = QString (*)(const unsigned char *data, int count);

struct Device
{
    ByteSet MDB::*commands;
    QString colour; // a literal: taking it as lineColor copies nothing
    Mdb::Device device;
};

// Looked up in this order.
const Device Devices[] = {
    {&MDB::coinCommands, QStringLiteral("green"), Mdb::Device::CoinChanger},
    {&MDB::billCommands, QStringLiteral("blue"), Mdb::Device::BillValidator},
    {&MDB::cashlessCommands, QStringLiteral("brown"), Mdb::Device::Cashless1},
    {&MDB::cashless2Commands, QStringLiteral("magenta"), Mdb::Device::Cashless2},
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
    QString (*decode)(const QByteArray &data);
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
};

const Acknowledgement Acknowledgements[] = {
    {0x00, "VMC ACK"},
    {0xAA, "VMC RET"},
    {0xFF, "VMC NAK"},
};

// The names of the tables above as strings, made once: the readings of the
// commands and acknowledgements seen on every poll are handed out without an
// allocation of their own.
QString commandName(const CommandReading &reading)
{
    static const QStringList names = [] {
        QStringList list;
        for (const CommandReading &r : CommandReadings)
            list.append(QLatin1String(r.name));
        return list;
    }();
    return names.at(&reading - CommandReadings);
}

QString acknowledgementText(const Acknowledgement &acknowledgement)
{
    static const QStringList texts = [] {
        QStringList list;
        for (const Acknowledgement &a : Acknowledgements)
            list.append(QLatin1String(a.text));
        return list;
    }();
    return texts.at(&acknowledgement - Acknowledgements);
}

using Mdb::checksumHolds;

QString checksumText(const QByteArray &data) { return checksumHolds(data) ? QString() : FccError; }

QString hex2(quint8 value) { return QStringLiteral("%1").arg(value, 2, 16, QChar('0')); }

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

QString MDB::interpretor(const QByteArray &modeBytes, const QByteArray &dataBytes)
{
    if (dataBytes.isEmpty() || modeBytes.size() != dataBytes.size())
        return QString(); // packageProcess never hands over such a message
    QString text;
    if (modeBytes.front() == 1)
        text = command(dataBytes);
    else if (modeBytes.back() == 1)
        text = response(dataBytes);
    else
        text = acknowledgement(dataBytes);
    if (modeBytes.front() != 1)
        markIfLate();
    return mainWindow->interpretEnabled() ? text : QString();
}

Mdb::Device MDB::deviceOf(quint8 command) const
{
    for (const Device &device : Devices) {
        if ((this->*device.commands).contains(command))
            return device.device;
    }
    return Mdb::Device::None;
}

QString MDB::command(const QByteArray &data)
{
    const quint8 code = quint8(data.at(0));
    for (const Device &device : Devices) {
        if ((this->*device.commands).contains(code)) {
            activeCommand = code;
            lineColor = device.colour;
            return checksumText(data) + commandReading(data);
        }
    }
    if (data.size() == 1)
        return oneByteReply(code);
    activeCommand = 0;
    lineColor = Red;
    return QStringLiteral("unknow command 0x") + hex2(code);
}

QString MDB::commandReading(const QByteArray &data)
{
    quint8 code = quint8(data.at(0));
    if (code == 0x0C)
        return Coin::coinType(data);
    if (code == 0x0D)
        return Coin::dispense(data, coinSetup ? &*coinSetup : nullptr);
    if (code == 0x0F)
        return coinExpansion(data);
    if (code == 0x37)
        return billExpansion(data);
    if (cashless2Commands.contains(code))
        code -= SecondReaderOffset;
    for (const CommandReading &r : CommandReadings) {
        if (r.code != code)
            continue;
        // A one-byte command hands a count of -1: the decoder treats it as too short.
        return r.decoder ? r.decoder(bytes(data) + 1, int(data.size()) - 2) : commandName(r);
    }
    return QString();
}

QString MDB::coinExpansion(const QByteArray &data)
{
    expansionSubcommand = data.size() > 1 ? quint8(data.at(1)) : 0;
    if (!coinExpansionCommands.contains(expansionSubcommand))
        lineColor = Red;
    return Coin::expansion(data);
}

QString MDB::billExpansion(const QByteArray &data)
{
    billExpansionSubcommand = data.size() > 1 ? quint8(data.at(1)) : 0;
    if (!Bill::hasExpansionSubcommand(billExpansionSubcommand))
        lineColor = Red;
    return Bill::expansion(bytes(data) + 1, int(data.size()) - 2);
}

// A byte with the mode bit that is no command: a peripheral's one-byte reply.
QString MDB::oneByteReply(quint8 byte)
{
    if (byte != 0x00)
        return QString();
    markIfLate();
    return QStringLiteral("Peripheral ACK");
}

QString MDB::response(const QByteArray &data)
{
    QString text = checksumText(data);
    if (activeCommand == 0x09 && text.isEmpty()) {
        if (auto setup = MdbFacts::coinSetup(bytes(data), int(data.size()) - 1))
            coinSetup = setup; // the coin values of later POLL replies
    }
    if (activeCommand == 0x0B)
        return text + Coin::pollReply(data, coinSetup ? &*coinSetup : nullptr);
    for (const CoinReply &r : CoinReplies) {
        if (r.command == activeCommand
            && (r.subcommand == AnySubcommand || r.subcommand == expansionSubcommand))
            return text + r.decode(data);
    }
    const quint8 command = cashless2Commands.contains(activeCommand)
        ? quint8(activeCommand - SecondReaderOffset) : activeCommand;
    for (const ResponseReading &r : ResponseReadings) {
        if (r.command == command
            && (r.subcommand == AnySubcommand || r.subcommand == billExpansionSubcommand))
            return text + r.decoder(bytes(data), int(data.size()) - 1);
    }
    return text;
}

QString MDB::acknowledgement(const QByteArray &data)
{
    if (data.size() == 1) {
        for (const Acknowledgement &a : Acknowledgements) {
            if (quint8(data.at(0)) == a.byte)
                return acknowledgementText(a);
        }
    }
    lineColor = Red;
    return QStringLiteral("unknow data 0x") + hex2(quint8(data.at(0)));
}

void MDB::markIfLate()
{
    if (gap > LateGap)
        lineColor = Red;
}
