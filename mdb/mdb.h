#pragma once

#include "mdb/byteset.h"
#include "mdb/mdbrecord.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class MonitorHost;

// The MDB monitor: one coloured, interpreted log line per bus-data frame.
// packageProcess assembles the message and builds the line; interpretor
// classifies the message (VMC command, peripheral response, acknowledgement),
// checks it, routes it to its device and pairs responses with the command
// they answer.
class MDB : public QObject
{
    Q_OBJECT
public:
    explicit MDB(MonitorHost *host);

    void packageProcess(const QByteArray &frame);
    QString interpretor(const QByteArray &modeBytes, const QByteArray &dataBytes);

    // The monitor's state, readable by whoever drives it (the tests do).
    MonitorHost *mainWindow;
    ByteSet coinCommands;
    ByteSet coinExpansionCommands;
    ByteSet billCommands;
    ByteSet cashlessCommands;
    ByteSet cashless2Commands;
    QString lineColor = QStringLiteral("black");
    quint8 activeCommand = 0;        // last recognised VMC command; 0 = none
    quint8 expansionSubcommand = 0;  // of the last coin changer EXPANSION
    quint8 billExpansionSubcommand = 0; // of the last bill validator EXPANSION
    std::optional<Mdb::Setup> coinSetup; // the changer's last good setup reply: coin values
    qint32 gap = 0;                  // of the message being processed, in box ticks
    quint32 lastTickEnd = 0;         // endTick of the previous message
    qint32 lastCmd = NoMessage;      // first data byte of the previous message

    static constexpr qint32 NoMessage = 8888; // matches no byte value

    // Told about every message, shown or hidden; null: nobody. Not owned.
    void setObserver(Mdb::Observer *observer) { m_observer = observer; }
    Mdb::Device deviceOf(quint8 command) const;

private:
    bool hidden(const QByteArray &data) const;
    void appendMessageLine(const QByteArray &data, bool fromMaster, const QString &reading);

    // One function per kind of message. The devices differ only in their
    // tables (mdbinterpretor.cpp) and the coin changer in its own decodings.
    QString command(const QByteArray &data);
    QString commandReading(const QByteArray &data);
    QString coinExpansion(const QByteArray &data);
    QString billExpansion(const QByteArray &data);
    QString oneByteReply(quint8 byte);
    QString response(const QByteArray &data);
    QString acknowledgement(const QByteArray &data);
    void markIfLate();

    // The observer's record of a message (mdbrecord.cpp). It pairs answers
    // with the last command on the wire, which hidden commands move too.
    Mdb::Record record(const QByteArray &data, const QByteArray &modes, quint32 endTick);
    void classifyCommand(Mdb::Record &r);
    struct WireExchange
    {
        quint8 command = 0;
        quint8 coinSubcommand = 0;
        quint8 billSubcommand = 0;
    };
    WireExchange m_wire;
    Mdb::Observer *m_observer = nullptr;

    // The message being processed; members so that their storage is reused
    // from one frame to the next.
    QByteArray m_data;
    QByteArray m_modes;
};
