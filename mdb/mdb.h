#pragma once

#include "base/byteset.h"
#include "base/logrecord.h"
#include "base/sessionconfig.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class MonitorHost;

// The MDB monitor: one record per bus-data frame, with its line's colour and
// its reading. packageProcess assembles the message; interpretor classifies
// it (VMC command, peripheral response, acknowledgement), checks it, routes
// it to its device and pairs answers with the last command on the wire,
// once, for the line, the device summary and the export alike.
//
// Every message is classified and read, shown or hidden: the sink decides
// by the record's hidden flag what reaches the log.
class MDB : public QObject
{
    Q_OBJECT
public:
    explicit MDB(MonitorHost *sink);

    // The interpret switch and the filters; they apply from the next message.
    void setConfig(const SessionConfig &config) { m_config = config; }
    const SessionConfig &config() const { return m_config; }

    // One bus-data frame, with its arrival time (µs since 1970; 0: unknown).
    void packageProcess(QByteArrayView frame, qint64 timeUs = 0);

    // Classifies the record's message (bytes and mode bits) and reads it:
    // role, device, flags, colour and reading; moves the pairing state.
    void interpretor(LogRecord &record);
    // The same for bare bytes, the reading as the line's HTML fragment
    // (empty while the interpret switch is off).
    QString interpretor(const QByteArray &modeBytes, const QByteArray &dataBytes);

    // The monitor's state, readable by whoever drives it (the tests do).
    MonitorHost *sink;
    ByteSet coinCommands;
    ByteSet coinExpansionCommands;
    ByteSet billCommands;
    ByteSet cashlessCommands;
    ByteSet cashless2Commands;
    LineColour lineColor = LineColour::Black; // kept from one message to the next
    quint8 activeCommand = 0;        // last recognised VMC command on the wire; 0 = none
    quint8 expansionSubcommand = 0;  // of the last coin changer EXPANSION
    quint8 billExpansionSubcommand = 0; // of the last bill validator EXPANSION
    std::optional<Mdb::Setup> coinSetup; // the changer's last good setup reply: coin values
    // Per reader: the VMC sent VEND CANCEL, so its next VEND DENIED is the
    // cancel's answer, not a denial.
    std::array<bool, 2> vendCancelPending{};
    qint32 gap = 0;                  // of the message being processed, in box ticks
    quint32 lastTickEnd = 0;         // endTick of the previous message
    qint32 lastCmd = NoMessage;      // first data byte of the previous message

    static constexpr qint32 NoMessage = 8888; // matches no byte value

    Mdb::Device deviceOf(quint8 command) const;

private:
    bool hidden(const QByteArray &data) const;

    // One function per kind of message. The devices differ only in their
    // tables (mdbinterpretor.cpp) and the coin changer in its own decodings.
    void command(LogRecord &r);
    void commandReading(LogRecord &r);
    void coinExpansion(LogRecord &r);
    void billExpansion(LogRecord &r);
    void oneByteReply(LogRecord &r);
    void answer(LogRecord &r);
    void response(LogRecord &r);
    void acknowledgement(LogRecord &r);
    void checkSum(LogRecord &r);
    void markIfLate();
    void pairVendCancel(LogRecord &r);

    SessionConfig m_config;
    LogRecord m_record; // reused from one message to the next
};
