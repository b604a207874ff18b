#pragma once

#include "base/logrecord.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// The device and money summary of an MDB bus: per device whether it
// answered, what it says it is and how its traffic went, and the money that
// moved. Fed with every message the MDB monitor takes in (hidden ones too),
// so the window, a replay and the command-line tool can all keep one.
//
// The money of a reply counts once the controller has acknowledged it: a
// reply that is NAKed, asked again (RET) or left unanswered is sent again by
// the peripheral and would otherwise count twice.
class MdbSummary
{
public:
    struct Counters
    {
        quint64 commands = 0;
        quint64 replies = 0;
        quint64 acks = 0; // the controller's and the peripheral's
        quint64 naks = 0;
        quint64 rets = 0;
        quint64 checksumErrors = 0;
        quint64 lateReplies = 0;
        quint64 unknownCommands = 0; // unknown command bytes, or a device's unknown sub-commands
    };

    struct DeviceState
    {
        bool answered = false;
        Counters counters;
        std::optional<quint32> lastSeen; // end tick of its last message
        std::optional<Mdb::Setup> setup;
        std::optional<Mdb::Identity> identity;
    };

    using PerType = std::array<quint64, 16>;

    struct CoinBook
    {
        PerType toTubes{};
        PerType toCashBox{};
        PerType otherRouting{}; // routing "not used"
        PerType rejected{};
        PerType dispensedManually{};
        PerType dispensedByCommand{};
        quint64 slugs = 0;
    };

    struct BillBook
    {
        PerType stacked{};
        PerType escrowed{};
        PerType returned{};
    };

    struct ReaderBook
    {
        quint64 sessions = 0;
        quint64 vendsApproved = 0;
        quint64 approvedAmount = 0; // bus units; token vends add nothing
        quint64 tokenVends = 0;
        quint64 vendsDenied = 0;
        quint64 deniedAmount = 0;   // the prices asked for
        quint64 vendsCancelled = 0; // VEND CANCEL, answered by the reader's VEND DENIED
        quint64 cancelledAmount = 0;
        quint64 vendsFailed = 0;    // the VMC's VEND FAILURE after an approval
    };

    void mdbMessage(const LogRecord &record);
    // The same in two parts, for a session whose one acknowledgement gate
    // serves several logs: every message's counts, and the facts the gate
    // lets through.
    void countMessage(const LogRecord &record);
    void acknowledgedFacts(const Mdb::Message &m) { apply(m); }
    // Starts the counters and the money afresh; the devices' identification
    // and setup stay until they send new ones.
    void reset();
    // Forgets everything, the devices' identification and setup too, as if
    // no message had come yet (a decoding that begins again from the start).
    void clear();

    // Grows with every change; a view redraws when it has moved.
    quint64 revision() const { return m_revision; }
    // Grows with every reset and clear.
    quint64 generation() const { return m_generation; }

    const DeviceState &device(Mdb::Device device) const { return m_devices[size_t(device)]; }
    const CoinBook &coins() const { return m_coins; }
    const BillBook &bills() const { return m_bills; }
    const ReaderBook &reader(Mdb::Device cashless) const;

    // The summary as titled groups of lines, for a view or a text report.
    struct Line
    {
        int level; // 0, or 1 for the detail of the line above
        QString label;
        QString value;
    };
    struct Group
    {
        Mdb::Device device;
        QString title;
        QString colour; // the device's log line colour
        QList<Line> lines;
    };
    QList<Group> report() const;

private:
    DeviceState &state(Mdb::Device device) { return m_devices[size_t(device)]; }
    void count(const LogRecord &r, DeviceState &d);
    void apply(const Mdb::Message &m);

    std::array<DeviceState, Mdb::DeviceCount> m_devices;
    CoinBook m_coins;
    BillBook m_bills;
    std::array<ReaderBook, 2> m_readers;
    std::array<quint16, 2> m_lastPrice{};  // each reader's last VEND REQUEST
    std::optional<Mdb::Message> m_pending; // the facts of a good reply waiting for the controller's ACK
    quint64 m_revision = 0;
    quint64 m_generation = 0;
};
