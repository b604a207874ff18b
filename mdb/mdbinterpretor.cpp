// MDB::interpretor: classifies one MDB message by its mode bits, checks it,
// routes a VMC command to its device by the command byte and decodes a
// peripheral response against the last recognised command.
#include "mdb/mdb.h"

#include "mdb/bill.h"
#include "mdb/card.h"
#include "mdb/coin.h"
#include "monitors/monitorhost.h"

namespace {

const QString FccError = QStringLiteral("<span style='color: red;'>FCC err </span>");
const QString Red = QStringLiteral("red");
constexpr qint32 LateGap = 5; // a reply or acknowledgement after more ticks is late

using Decoder = QString (*)(const unsigned char *data, int count);

struct Device
{
    QSet<quint8> MDB::*commands;
    QString colour; // a literal: taking it as lineColor copies nothing
};

// Looked up in this order.
const Device Devices[] = {
    {&MDB::coinCommands, QStringLiteral("green")},
    {&MDB::billCommands, QStringLiteral("blue")},
    {&MDB::cashlessCommands, QStringLiteral("brown")},
    {&MDB::cashless2Commands, QStringLiteral("magenta")},
};

// What a recognised command shows: its name, or the decoding of the bytes
// between the command byte and the checksum. Commands not listed show nothing
// (their reply is what gets decoded); COIN TYPE and EXPANSION are the coin
// changer's own.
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
    {0x0D, "DISPENSE", nullptr},
    {0x30, "RESET", nullptr},
    {0x31, "SETUP", nullptr},
    {0x32, nullptr, Bill::security},
    {0x33, "POLL", nullptr},
    {0x34, nullptr, Bill::billType},
    {0x35, nullptr, Bill::escrow},
    {0x10, "RESET", nullptr},
    {0x11, nullptr, Card::setup},
    {0x12, "POLL", nullptr},
    {0x13, nullptr, Card::vend},
    {0x17, nullptr, Card::expansion},
    {0x60, "RESET", nullptr},
};

// Replies decoded against the command they answer; the decoder gets every
// byte but the checksum.
struct ResponseReading
{
    quint8 command;
    Decoder decoder;
};

const ResponseReading ResponseReadings[] = {
    {0x12, Card::poll},
    {0x31, Bill::setup},
    {0x33, Bill::poll},
    {0x36, Bill::stacker},
};

constexpr int AnySubcommand = -1;

struct CoinReply
{
    quint8 command;
    int subcommand; // EXPANSION sub-command, or AnySubcommand
    QString (*decode)(const QByteArray &data);
};

const CoinReply CoinReplies[] = {
    {0x09, AnySubcommand, Coin::setupInformation},
    {0x0A, AnySubcommand, Coin::tubeStatus},
    {0x0B, AnySubcommand, Coin::justReset},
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

// The low eight bits of the sum of all bytes but the last equal the last.
bool checksumHolds(const QByteArray &data)
{
    if (data.size() < 2)
        return false;
    quint8 sum = 0;
    for (int i = 0; i + 1 < data.size(); ++i)
        sum = quint8(sum + quint8(data.at(i)));
    return sum == quint8(data.back());
}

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
    const quint8 code = quint8(data.at(0));
    if (code == 0x0C)
        return Coin::coinType(data);
    if (code == 0x0F)
        return coinExpansion(data);
    for (const CommandReading &r : CommandReadings) {
        if (r.code != code)
            continue;
        // A one-byte command hands a count of -1: the decoder treats it as too short.
        return r.decoder ? r.decoder(bytes(data) + 1, int(data.size()) - 2)
                         : QLatin1String(r.name);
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

// A byte with the mode bit that is no command: a peripheral's one-byte reply.
QString MDB::oneByteReply(quint8 byte)
{
    if (byte != 0x00)
        return QString();
    markIfLate();
    return QStringLiteral("Peripheral ACK");
}

QString MDB::response(const QByteArray &data) const
{
    QString text = checksumText(data);
    for (const CoinReply &r : CoinReplies) {
        if (r.command == activeCommand
            && (r.subcommand == AnySubcommand || r.subcommand == expansionSubcommand))
            return text + r.decode(data);
    }
    for (const ResponseReading &r : ResponseReadings) {
        if (r.command == activeCommand)
            return text + r.decoder(bytes(data), int(data.size()) - 1);
    }
    return text;
}

QString MDB::acknowledgement(const QByteArray &data)
{
    if (data.size() == 1) {
        for (const Acknowledgement &a : Acknowledgements) {
            if (quint8(data.at(0)) == a.byte)
                return QLatin1String(a.text);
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
