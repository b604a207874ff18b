/*
 * Splits a Telnet byte stream into data and commands, and builds the escaped bytes for the other
 * direction. Both decode overloads end in one state machine, where takeByte judges each byte,
 * afterIac opens a command and endSub closes a subnegotiation. State and the half-built command
 * outlive a call, so one Decoder serves one stream, fed in order of arrival. The free functions at
 * the end keep no state.
 */
#include "link/telnetcodec.h"

#include <cstring>

namespace Telnet {

qsizetype Decoder::decode(char *data, qsizetype n, QList<Command> &commands)
{
    if (!data || n <= 0)
        return 0;
    // Most reads hold no IAC at all: they are data as they stand.
    if (m_state == State::Data && !std::memchr(data, IAC, size_t(n)))
        return n;
    qsizetype out = 0;
    // Writing into the buffer being read works because out never passes i. For example 41 FF FF 42
    // becomes 41 FF 42 and the result is 3.
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 byte = quint8(data[i]);
        if (takeByte(byte, commands))
            data[out++] = char(byte);
    }
    return out;
}

QByteArray Decoder::decode(const QByteArray &bytes, QList<Command> &commands)
{
    QByteArray data = bytes;
    data.truncate(decode(data.data(), data.size(), commands));
    return data;
}

bool Decoder::takeByte(quint8 byte, QList<Command> &commands)
{
    switch (m_state) {
    case State::Data:
        if (byte != IAC)
            return true;
        m_state = State::Iac;
        return false;
    case State::Iac:
        if (byte == IAC) { // a data byte 0xFF
            m_state = State::Data;
            return true;
        }
        afterIac(byte, commands);
        return false;
    case State::Negotiation:
        m_command.option = byte;
        commands.append(m_command);
        m_state = State::Data;
        return false;
    case State::SubOption:
        m_command.option = byte;
        m_state = State::Sub;
        return false;
    case State::Sub:
        // The payload holds at most 256 bytes. Later ones only set the flag but are still
        // consumed, so the end of the subnegotiation is found and the stream stays in step.
        if (byte == IAC) {
            m_state = State::SubIac;
        } else if (m_command.payload.size() < MaxSubnegotiation) {
            m_command.payload.append(char(byte));
        } else {
            m_subTooLong = true;
        }
        return false;
    case State::SubIac:
        if (byte == IAC) { // a 0xFF of the payload
            m_state = State::Sub;
            if (m_command.payload.size() < MaxSubnegotiation)
                m_command.payload.append(char(byte));
            else
                m_subTooLong = true;
            return false;
        }
        // endSub must run first, since it resets m_command and the state that afterIac then sets
        // anew. FF FA 2C 01 FF FB 00 thus gives a subnegotiation for option 44 with payload 01,
        // then WILL for option 0.
        endSub(commands);
        // A peer that left out IAC SE: the subnegotiation ends, and the byte
        // after its IAC is read as a command of its own.
        if (byte != SE)
            afterIac(byte, commands);
        return false;
    }
    return false;
}

void Decoder::afterIac(quint8 byte, QList<Command> &commands)
{
    // A finished negotiation leaves its option in m_command; without this reset a following NOP
    // would carry it.
    m_command = Command();
    m_command.verb = byte;
    switch (byte) {
    case WILL:
    case WONT:
    case DO:
    case DONT:
        m_state = State::Negotiation;
        return;
    case SB:
        m_subTooLong = false;
        m_state = State::SubOption;
        return;
    default: // NOP, GA, BRK, a stray SE, ...: a command without an option
        commands.append(m_command);
        m_state = State::Data;
        return;
    }
}

void Decoder::endSub(QList<Command> &commands)
{
    if (m_subTooLong)
        ++m_dropped;
    else
        commands.append(m_command);
    m_command = Command();
    m_subTooLong = false;
    m_state = State::Data;
}

QByteArray escape(const char *data, qsizetype n)
{
    if (!data || n <= 0)
        return QByteArray();
    QByteArray out(data, n);
    if (!std::memchr(data, IAC, size_t(n)))
        return out;
    out.clear();
    out.reserve(n + 16);
    for (qsizetype i = 0; i < n; ++i) {
        out.append(data[i]);
        if (quint8(data[i]) == IAC)
            out.append(char(IAC));
    }
    return out;
}

QByteArray negotiation(quint8 verb, quint8 option)
{
    const char bytes[] = {char(IAC), char(verb), char(option)};
    // The explicit length is needed: the array has no terminator, and option 0 (Binary) is itself
    // a zero byte.
    return QByteArray(bytes, 3);
}

QByteArray subnegotiation(quint8 option, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(payload.size() + 8);
    out.append(char(IAC)).append(char(SB)).append(char(option));
    // Unescaped, an 0xFF in the payload would read as the start of a command. Payload 01 FF for
    // option 44 goes out as FF FA 2C 01 FF FF FF F0.
    out.append(escape(payload));
    out.append(char(IAC)).append(char(SE));
    return out;
}

} // namespace Telnet
