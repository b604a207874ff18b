// The MDB monitor's record of each message for its observer: the same
// classification as the interpreter's, made without any text.
#include "mdb/mdb.h"

#include "mdb/bill.h"
#include "mdb/mdbfacts.h"

using Mdb::Role;

namespace {

// A gap of 5 is still on time and a gap of 6 is late, because both tests below use a strict
// greater-than.
constexpr qint32 LateGap = 5; // a peripheral's answer after more ticks is late

Role peripheralByteRole(quint8 byte)
{
    return byte == 0x00 ? Role::PeripheralAck : byte == 0xFF ? Role::PeripheralNak : Role::PeripheralOther;
}

// Only a lone byte can be an acknowledgement here. A longer message without the mode bit on its
// last byte becomes UnknownData, whatever it contains.
Role acknowledgementRole(const QByteArray &data)
{
    if (data.size() != 1)
        return Role::UnknownData;
    switch (quint8(data[0])) {
    case 0x00:
        return Role::VmcAck;
    case 0xAA:
        return Role::VmcRet;
    case 0xFF:
        return Role::VmcNak;
    default:
        return Role::UnknownData;
    }
}

} // namespace

namespace Mdb {

// Adds up all bytes but the last, modulo 256, and compares the result with the last. For 37 FF 36
// the sum is 0x136, cut to 0x36, so it holds. A message under two bytes has nothing to check and
// fails.
bool checksumHolds(const QByteArray &data)
{
    if (data.size() < 2)
        return false;
    quint8 sum = 0;
    for (int i = 0; i + 1 < data.size(); ++i)
        sum = quint8(sum + quint8(data.at(i)));
    return sum == quint8(data.back());
}

} // namespace Mdb

// Needs at least one mode bit and one data byte, since both are read without a check. An answer
// reads m_wire but leaves it as it is, so a reply and the acknowledgement after it go with the
// same command.
Mdb::Record MDB::record(const QByteArray &data, const QByteArray &modes, quint32 endTick)
{
    Mdb::Record r;
    r.data = data;
    r.gap = gap;
    r.endTick = endTick;
    if (modes.front() == 1) {
        classifyCommand(r);
        return r;
    }
    // Answers go with the command that is waiting for one.
    r.device = deviceOf(m_wire.command);
    r.command = m_wire.command;
    r.subcommand = r.command == 0x0F ? m_wire.coinSubcommand : r.command == 0x37 ? m_wire.billSubcommand : 0;
    if (modes.back() == 1) {
        r.role = Role::Reply;
        r.late = gap > LateGap;
        r.checksumOk = Mdb::checksumHolds(data);
        if (r.checksumOk)
            MdbFacts::addReplyFacts(r);
    } else {
        r.role = acknowledgementRole(data);
    }
    return r;
}

void MDB::classifyCommand(Mdb::Record &r)
{
    const QByteArray &data = r.data;
    const quint8 code = quint8(data[0]);
    r.device = deviceOf(code);
    if (r.device == Mdb::Device::None) {
        if (data.size() == 1) { // a peripheral's lone byte, sent with the mode bit
            r.role = peripheralByteRole(code);
            r.device = deviceOf(m_wire.command);
            r.command = m_wire.command;
            r.late = gap > LateGap;
        } else {
            r.role = Role::UnknownCommand;
            r.command = code;
            // Drops the earlier command, so that answers to this unknown one are not credited to
            // it.
            m_wire.command = 0;
        }
        return;
    }
    r.role = Role::Command;
    r.command = code;
    // Set before the checksum is looked at: a damaged command still becomes the one that later
    // answers are matched with.
    m_wire.command = code;
    const quint8 sub = data.size() > 1 ? quint8(data[1]) : 0;
    if (code == 0x0F) {
        r.subcommand = m_wire.coinSubcommand = sub;
        r.unknownSubcommand = !coinExpansionCommands.contains(sub);
    } else if (code == 0x37) {
        r.subcommand = m_wire.billSubcommand = sub;
        r.unknownSubcommand = !Bill::hasExpansionSubcommand(sub);
    }
    r.checksumOk = Mdb::checksumHolds(data);
    if (r.checksumOk)
        MdbFacts::addCommandFacts(r);
}
