#pragma once

#include <QByteArray>
#include <QList>

// The Telnet byte stream (RFC 854, 855) as a serial server with the COM port
// control option (RFC 2217) speaks it: data bytes, with a data byte 0xFF sent
// as IAC IAC, between commands that begin with IAC. Pure code, no socket.
namespace Telnet {

enum Byte : quint8 {
    SE = 240,  // end of a subnegotiation
    NOP = 241,
    SB = 250,  // a subnegotiation begins
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255, // a command follows (or, doubled, one data byte 0xFF)
};

enum Option : quint8 {
    Binary = 0,           // RFC 856: every byte is data, no CR NUL
    Echo = 1,
    SuppressGoAhead = 3,
    ComPort = 44,         // RFC 2217
};

// One command of the peer: a negotiation (WILL, WONT, DO, DONT and its
// option), a subnegotiation (SB, its option and payload with IAC IAC taken
// as one 0xFF), or a command of its own (NOP, GA, BRK, ...: verb alone).
struct Command
{
    quint8 verb = NOP;
    quint8 option = 0;
    QByteArray payload;

    bool operator==(const Command &other) const
    {
        return verb == other.verb && option == other.option && payload == other.payload;
    }
};

// Cuts what a Telnet peer sends into data and commands. A command split
// across reads is kept until its end comes. A subnegotiation longer than
// MaxSubnegotiation is dropped whole (no COM port command is near as long),
// so that a peer that never ends one cannot make it grow without bound.
class Decoder
{
public:
    static constexpr int MaxSubnegotiation = 256;

    // Decodes n bytes at data in place: the data bytes are moved to the front
    // and counted in the result; the commands are appended to commands.
    qsizetype decode(char *data, qsizetype n, QList<Command> &commands);
    // The same for a whole array; returns the data bytes.
    QByteArray decode(const QByteArray &bytes, QList<Command> &commands);

    // Inside a command (the next bytes finish it).
    bool isInCommand() const { return m_state != State::Data; }
    // Subnegotiations dropped for their length.
    int droppedSubnegotiations() const { return m_dropped; }

private:
    enum class State { Data, Iac, Negotiation, SubOption, Sub, SubIac };

    bool takeByte(quint8 byte, QList<Command> &commands); // true: a data byte
    void afterIac(quint8 byte, QList<Command> &commands);
    void endSub(QList<Command> &commands);

    State m_state = State::Data;
    Command m_command;
    bool m_subTooLong = false;
    int m_dropped = 0;
};

// Data as it goes out: every 0xFF doubled.
QByteArray escape(const char *data, qsizetype n);
inline QByteArray escape(const QByteArray &data) { return escape(data.constData(), data.size()); }
// IAC verb option.
QByteArray negotiation(quint8 verb, quint8 option);
// IAC SB option payload IAC SE, the payload escaped.
QByteArray subnegotiation(quint8 option, const QByteArray &payload);

} // namespace Telnet
