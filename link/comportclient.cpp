/*
 * Negotiates a serial line with a Telnet server, turning each server command into the bytes to
 * send back. start() makes the opening requests and marks them as pending; take() then passes each
 * command to the handler for its verb. The server's consent to the COM port option releases the
 * line settings, once, and its answers return as subnegotiations that are checked one by one.
 * Matching answers gather as bits until the state becomes Ready; a mismatch or a refusal of the
 * option makes it Failed, after which take() answers nothing.
 */
#include "link/comportclient.h"

#include <QStringList>

using namespace Telnet;

namespace {
// Bits 1 to 5, so 2 + 4 + 8 + 16 + 32 = 62. The two masks are left out: readiness does not wait
// for their answers.
constexpr int AllSettings = (1 << ComPortClient::SetBaudRate) | (1 << ComPortClient::SetDataSize)
    | (1 << ComPortClient::SetParity) | (1 << ComPortClient::SetStopSize) | (1 << ComPortClient::SetControl);

// Most significant byte first, as the baud rate travels: 115200 is 0x0001C200 and becomes 00 01 C2
// 00.
QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

// Serves one-byte and four-byte answers alike. The cast to quint8 keeps a byte such as C2 from
// being sign-extended and spoiling the bytes above it.
quint32 fromBigEndian(const QByteArray &bytes)
{
    quint32 value = 0;
    for (const char byte : bytes)
        value = (value << 8) | quint8(byte);
    return value;
}

// The list is indexed by the protocol's value, with an empty name at 0 because the named values
// start at 1. A value without a name is shown as its number: parity 3 gives "even", parity 9 gives
// "9".
QString named(int value, const QStringList &names)
{
    return value >= 0 && value < names.size() && !names[value].isEmpty() ? names[value] : QString::number(value);
}

// The line the server kept instead of the one asked for, in words.
QString refusal(int code, quint32 value)
{
    switch (code) {
    case ComPortClient::SetBaudRate:
        return QStringLiteral("the server set the line to %1 bit/s, not %2").arg(value).arg(ComPortClient::Baud);
    case ComPortClient::SetDataSize:
        return QStringLiteral("the server set %1 data bits, not 8").arg(value);
    case ComPortClient::SetParity:
        return QStringLiteral("the server set parity %1, not none")
            .arg(named(int(value), {"", "none", "odd", "even", "mark", "space"}));
    case ComPortClient::SetStopSize:
        return QStringLiteral("the server set %1 stop bits, not 1").arg(named(int(value), {"", "1", "2", "1.5"}));
    default:
        // Only SetControl gets here, since checkAnswer is called for the five settings alone.
        return QStringLiteral("the server set flow control %1, not none")
            .arg(named(int(value), {"", "none", "XON/XOFF", "hardware"}));
    }
}
} // namespace

QByteArray ComPortClient::command(quint8 code, const QByteArray &value)
{
    return subnegotiation(ComPort, QByteArray(1, char(code)) + value);
}

QByteArray ComPortClient::lineSettings()
{
    return command(SetBaudRate, bigEndian32(Baud)) + command(SetDataSize, QByteArray(1, char(DataSize)))
        + command(SetParity, QByteArray(1, char(ParityNone))) + command(SetStopSize, QByteArray(1, char(StopBitsOne)))
        + command(SetControl, QByteArray(1, char(NoFlowControl))) + command(SetLineStateMask, QByteArray(1, '\0'))
        + command(SetModemStateMask, QByteArray(1, '\0'));
}

QByteArray ComPortClient::start()
{
    // WantYes records a request under way, so that the server's agreement is taken as the answer
    // to it and not answered again.
    m_binary = {Side::WantYes, Side::WantYes};
    m_goAhead = {Side::WantYes, Side::WantYes};
    // Only this client's side is asked for; a server offering to perform the option itself is
    // refused in onWill.
    m_comPort.us = Side::WantYes;
    return negotiation(WILL, Binary) + negotiation(DO, Binary) + negotiation(WILL, SuppressGoAhead)
        + negotiation(DO, SuppressGoAhead) + negotiation(WILL, ComPort);
}

QByteArray ComPortClient::take(const Command &command)
{
    // Failure is final: later commands change neither the state nor the reason kept.
    if (m_state == State::Failed)
        return QByteArray();
    switch (command.verb) {
    case DO:
        return onDo(command.option);
    case DONT:
        return onDont(command.option);
    case WILL:
        return onWill(command.option);
    case WONT:
        return onWont(command.option);
    case SB:
        // A subnegotiation of an option that was never agreed is ignored.
        return command.option == ComPort ? onComPort(command.payload) : QByteArray();
    default:
        return QByteArray(); // NOP, GA, a break: nothing to answer
    }
}

bool ComPortClient::weWill(quint8 option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPort;
}

// Narrower than weWill: the COM port option is performed by the client only.
bool ComPortClient::weWant(quint8 option)
{
    return option == Binary || option == SuppressGoAhead;
}

ComPortClient::OptionState &ComPortClient::option(quint8 option)
{
    switch (option) {
    case Binary:
        return m_binary;
    case SuppressGoAhead:
        return m_goAhead;
    case ComPort:
        return m_comPort;
    default:
        // Reset at each call, so nothing is remembered about an option outside the three.
        m_other = OptionState();
        return m_other;
    }
}

QByteArray ComPortClient::onDo(quint8 code)
{
    if (!weWill(code))
        return negotiation(WONT, code);
    OptionState &s = option(code);
    QByteArray out;
    // Only a DO that comes unasked needs a WILL. After start() the side is WantYes, and a repeated
    // DO finds Yes; both pass in silence, which keeps the peers from looping.
    if (s.us == Side::No)
        out = negotiation(WILL, code);
    s.us = Side::Yes;
    // A repeated DO must not send the settings again.
    if (code == ComPort && !m_settingsSent) {
        m_settingsSent = true;
        out += lineSettings();
    }
    return out;
}

QByteArray ComPortClient::onDont(quint8 code)
{
    if (!weWill(code))
        return QByteArray();
    OptionState &s = option(code);
    // Read before the side is cleared: a DONT that ends an agreed option is acknowledged with
    // WONT, while one that refuses a pending request gets no answer.
    const bool wasOn = s.us == Side::Yes;
    s.us = Side::No;
    // The link cannot do without this option, even once Ready; a refusal of the other two lets the
    // negotiation go on.
    if (code == ComPort)
        fail(QStringLiteral("the server refuses the COM port control of RFC 2217"));
    return wasOn ? negotiation(WONT, code) : QByteArray();
}

QByteArray ComPortClient::onWill(quint8 code)
{
    if (!weWant(code))
        return negotiation(DONT, code);
    OptionState &s = option(code);
    // The mirror of onDo for the server's side: DO goes out only for an offer not asked for, as a
    // pending request has already sent it.
    const bool wasOff = s.him == Side::No;
    s.him = Side::Yes;
    return wasOff ? negotiation(DO, code) : QByteArray();
}

QByteArray ComPortClient::onWont(quint8 code)
{
    if (!weWant(code))
        return QByteArray();
    OptionState &s = option(code);
    // As in onDont, only an option that was on is acknowledged.
    const bool wasOn = s.him == Side::Yes;
    s.him = Side::No;
    return wasOn ? negotiation(DONT, code) : QByteArray();
}

QByteArray ComPortClient::onComPort(const QByteArray &payload)
{
    // Only the server's codes count; a client's code from the server is ignored.
    if (payload.isEmpty() || quint8(payload[0]) < ServerOffset)
        return QByteArray();
    // The server's 101 becomes 1, SetBaudRate, so one set of codes serves both directions.
    const int code = quint8(payload[0]) - ServerOffset;
    const QByteArray value = payload.mid(1);
    switch (code) {
    case SetBaudRate:
    case SetDataSize:
    case SetParity:
    case SetStopSize:
    case SetControl:
        checkAnswer(quint8(code), value);
        break;
    case NotifyLineState:
        // A notification without a value leaves the last known state in place.
        if (!value.isEmpty())
            m_lineState = quint8(value[0]);
        break;
    case NotifyModemState:
        if (!value.isEmpty())
            m_modemState = quint8(value[0]);
        break;
    case FlowControlSuspend:
        // Only noted here; holding back the data is up to the sender, by way of isSuspended().
        m_suspended = true;
        break;
    case FlowControlResume:
        m_suspended = false;
        break;
    default: // signature, masks, purge, unknown: nothing to do
        break;
    }
    return QByteArray();
}

// The server answers a setting with the value it set.
void ComPortClient::checkAnswer(quint8 code, const QByteArray &value)
{
    // Answers count only between sending the settings and the verdict: one that comes early
    // confirms nothing, and one that comes after Ready cannot undo it.
    if (m_state != State::Negotiating || !m_settingsSent)
        return;
    // The size is checked before the value is read, so that a cut or padded answer fails as such
    // and not as a wrong setting.
    const qsizetype size = code == SetBaudRate ? 4 : 1;
    if (value.size() != size) {
        fail(QStringLiteral("the server's answer to a line setting is %1 bytes long, not %2")
                 .arg(value.size()).arg(size));
        return;
    }
    const quint32 expected = code == SetBaudRate ? Baud
        : code == SetDataSize                    ? DataSize
        : code == SetParity                      ? ParityNone
        : code == SetStopSize                    ? StopBitsOne
                                                 : NoFlowControl;
    const quint32 got = fromBigEndian(value);
    if (got != expected) {
        fail(refusal(code, got));
        return;
    }
    // One bit per setting, so answers may come in any order and a repeated one counts once: baud
    // rate and data size give 2 | 4 = 6, all five give 62.
    m_confirmed |= 1 << code;
    if (m_confirmed == AllSettings)
        m_state = State::Ready;
}

void ComPortClient::fail(const QString &why)
{
    m_state = State::Failed;
    m_failure = why;
}
