#pragma once

#include "link/telnetcodec.h"

#include <QByteArray>
#include <QString>

// The client's side of a Telnet serial server with the COM port control
// option (RFC 2217), as a pure machine: the server's commands go in, what
// the client answers comes out; no socket, no timer.
//
// The client asks for binary transmission both ways (every byte is data),
// suppressed go-aheads, and the COM port option. Once the server agrees to
// the option (DO COM-PORT-OPTION), the client sets the line to the link's
// 115200 bit/s, 8 data bits, no parity, 1 stop bit and no flow control, and
// asks the server not to notify line or modem state changes. The server
// answers each setting with the value it set: the link is ready when all
// five answers match, and fails when one differs or the option is refused.
// Every other option either side offers is refused (RFC 1143: a refusal
// answers only a request, so that two peers never loop).
//
// Notifications of line and modem state are taken and kept; flow control
// suspend and resume are kept for the sender to follow. Signatures, purges
// and commands unknown are ignored, as the option allows.
class ComPortClient
{
public:
    // The client-to-server command codes; the server answers with code + 100.
    enum ComPortCommand : quint8 {
        Signature = 0,
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        NotifyLineState = 6,
        NotifyModemState = 7,
        FlowControlSuspend = 8,
        FlowControlResume = 9,
        SetLineStateMask = 10,
        SetModemStateMask = 11,
        PurgeData = 12,
    };
    static constexpr quint8 ServerOffset = 100;
    // The line as the link runs it.
    static constexpr quint32 Baud = 115200;
    static constexpr quint8 DataSize = 8;
    static constexpr quint8 ParityNone = 1;
    static constexpr quint8 StopBitsOne = 1;
    static constexpr quint8 NoFlowControl = 1;

    enum class State { Negotiating, Ready, Failed };

    // What the client sends as soon as the connection stands.
    QByteArray start();
    // The client's answer to one command of the server (often nothing).
    QByteArray take(const Telnet::Command &command);

    State state() const { return m_state; }
    bool isReady() const { return m_state == State::Ready; }
    // Why the negotiation failed, in words.
    QString failure() const { return m_failure; }
    // The server asked the client to hold its data (FLOWCONTROL-SUSPEND).
    bool isSuspended() const { return m_suspended; }
    int lineState() const { return m_lineState; }   // last notified, -1 before
    int modemState() const { return m_modemState; } // last notified, -1 before

    // One COM port command as it goes out (value escaped).
    static QByteArray command(quint8 code, const QByteArray &value);
    // The five line settings and the two masks, as sent after the option is agreed.
    static QByteArray lineSettings();

private:
    enum class Side { No, WantYes, Yes };
    struct OptionState
    {
        Side us = Side::No;  // this client performs the option (WILL)
        Side him = Side::No; // the server performs it (DO)
    };

    static bool weWill(quint8 option);
    static bool weWant(quint8 option);
    OptionState &option(quint8 option);
    QByteArray onDo(quint8 option);
    QByteArray onDont(quint8 option);
    QByteArray onWill(quint8 option);
    QByteArray onWont(quint8 option);
    QByteArray onComPort(const QByteArray &payload);
    void checkAnswer(quint8 code, const QByteArray &value);
    void fail(const QString &why);

    OptionState m_binary;
    OptionState m_goAhead;
    OptionState m_comPort;
    OptionState m_other; // every option refused; kept as No
    bool m_settingsSent = false;
    int m_confirmed = 0; // bit per setting code 1..5
    State m_state = State::Negotiating;
    QString m_failure;
    bool m_suspended = false;
    int m_lineState = -1;
    int m_modemState = -1;
};
