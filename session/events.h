#pragma once

#include "base/logrecord.h"
#include "mdb/mdbackgate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One thing abnormal or worth a look: from a bus message (a checksum error,
// a NAK, a device that stops answering, a jam, a vend denied) or from the
// link to the box (a bad frame, the port lost).
struct Event
{
    enum class Severity : quint8 { Error, Warning, Note };

    qint64 timeUs = 0;           // arrival at the PC, µs since 1970 UTC; 0: not known
    std::optional<quint32> tick; // the box's tick of the message, where there is one
    Severity severity = Severity::Note;
    // "coin changer", "bill validator", "cashless 1", "cashless 2", "link",
    // or the bus ("MDB" for a message of no device, "ISS", ...).
    QString device;
    QString kind;  // a stable key: "checksum-error", "stopped-answering", ... (EventKinds)
    QString text;  // a short sentence for the user
    qint64 serial = -1; // of the record it belongs to (a link event's marker line); -1: none
    bool hidden = false; // that record was kept out of the log by a display filter, so it has no line
    std::optional<qint64> count; // a link event's bytes or frames, where it has them
};

// Every kind of event with its display name and default severity, in one place.
namespace EventKinds {

struct Kind
{
    const char *key;
    const char *name;
    Event::Severity severity;
    bool link; // reported by the link, not derived from messages
};

// The kinds by their place in all(), for the log's own use.
enum Id : quint8 {
    ChecksumError, Nak, Ret, LateReply, UnknownCommand, UnknownSubcommand, UnknownData, LengthError, Incomplete,
    UnansweredCommand, StoppedAnswering, AnsweringAgain, JustReset, CoinStatus, BillStatus, ReaderMalfunction,
    VendDenied, VendCancelled, VendFailed,
    BadFrame, FrameGivenUp, Noise, WatchdogReopen, PortLost, PortBack, ModeChange, UpgradeStart, UpgradeEnd,
    RecordingStopped, Connected, Disconnected,
    Count
};

const QList<Kind> &all();
// The key of a kind as a string made once.
const QString &key(Id id);
// The kind of a key; null for a key that is none.
const Kind *find(QStringView key);
QString name(QStringView key);       // the key itself for an unknown one
Event::Severity severity(QStringView key); // Warning for an unknown one
QString severityName(Event::Severity severity); // "error", "warning", "note"

} // namespace EventKinds

// The events of a decoding: fed with every record the monitors make (hidden
// ones too) and with what the link reports; counts them per kind and device
// and keeps the newest of them. No widgets: the window, a replay and the
// command-line tool keep one each.
//
// What counts as what (the choices a technician expects):
// - A message's own flags: checksum error, NAK, RET, late reply, unknown
//   command, sub-command or data, length error, cut-off activity.
// - A command left without an answer: a command followed by another command
//   with no reply, ACK or NAK of the peripheral between. A device that
//   answered before and leaves StopAfterUnanswered commands in a row
//   unanswered has stopped answering (one event, and no more unanswered
//   ones for it), and answers again at its next answer. A device that never
//   answered gets at most StopAfterUnanswered unanswered events, then is
//   taken as absent.
// - Device states from the facts of replies the controller acknowledged (a
//   reply sent again after a NAK counts once): JUST RESET, the coin
//   changer's and validator's fault statuses (a status repeated in the
//   following POLL replies is one event until a reply without it), the
//   reader's malfunctions, vends denied, cancelled (VEND CANCEL answered
//   with VEND DENIED) and failed (the VMC's VEND FAILURE).
class EventLog
{
public:
    static constexpr qsizetype DefaultCapacity = 1000000; // the newest events kept
    static constexpr int StopAfterUnanswered = 3;

    explicit EventLog(qsizetype capacity = DefaultCapacity);

    // Every record of every monitor, in the order they come.
    void record(const LogRecord &record);
    // The same for a session whose one acknowledgement gate serves several
    // logs: the record without its facts, then the facts the gate lets
    // through (as record() does with a gate of its own).
    void recordBesideGate(const LogRecord &record)
    {
        if (record.isMdbMessage()) // nearly every record
            mdbRecordBesideGate(record);
        else
            this->record(record);
    }
    void acknowledgedFacts(const Mdb::Message &m, const MdbAckGate::Origin &origin) { facts(m, origin); }
    // Told of every event as it is added, link events too (the session's
    // timeline counts them): its arrival time and severity; empty: nobody.
    using Observer = std::function<void(qint64 timeUs, Event::Severity severity)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    // An event of the link; a severity of its own, or the kind's default.
    void addLinkEvent(qint64 timeUs, const QString &kind, const QString &text,
                      std::optional<Event::Severity> severity = std::nullopt,
                      std::optional<qint64> count = std::nullopt, qint64 serial = -1);

    // The events kept, oldest first. An event is kept as ids and small
    // values and made whole when asked for; the last few dozen made are
    // kept, so a view that asks for one row's columns in turn makes it once.
    qsizetype size() const { return m_size; }
    Event at(qsizetype i) const;
    QList<Event> events() const;
    // What a filter looks at of an event, read without making its text.
    struct Facets
    {
        Event::Severity severity;
        QString kind;
        QString device;
    };
    Facets facetsAt(qsizetype i) const;
    // Every event since the last reset, those the cap let go included.
    quint64 added() const { return m_added; }
    quint64 dropped() const { return m_added - quint64(m_size); }
    quint64 countOf(const QString &kind) const;
    quint64 countOfDevice(const QString &device) const;
    // Every kind and device that has events, with their counts.
    QHash<QString, quint64> perKind() const;
    QHash<QString, quint64> perDevice() const;

    // Grows with every change; a view redraws when it has moved.
    quint64 revision() const { return m_revision; }
    // Grows with every reset and clear: a view that holds events by their
    // number since the last reset starts afresh when it has moved.
    quint64 generation() const { return m_generation; }

    // Starts the events and counts afresh (the window's Clear); what the log
    // knows about the devices and the exchange on the wire stays.
    void reset();
    // Forgets everything, as if no message had come yet.
    void clear();

private:
    // Where an event comes from: the MDB devices by Mdb::Device, then these.
    enum DeviceCode : quint8 { LinkDevice = Mdb::DeviceCount, BusDevice, DeviceCodes };
    // Which of its kind's sentences an event says.
    enum Form : quint8 { OfCommand, OfReply, OfBus, OfController = OfReply };
    enum Bit : quint8 { Hidden = 1, Link = 2, Requested = 4, Approved = 8, Scaled = 16 };

    // One event as kept: its kind, device and the values its text is made
    // of (events.h's Event is made from it on demand, eventtexts.cpp).
    struct Entry
    {
        qint64 timeUs = 0;
        qint64 serial = -1;
        qint64 number = 0;  // a gap, a count of commands, a bus mode; a link event's place in m_linkTexts
        quint32 tick = 0;
        quint16 item = 0;   // a vend's item and price, and the setup's scaling
        quint16 price = 0;
        quint16 scaling = 1;
        quint8 kind = 0;    // EventKinds::Id; Count: a link event of a kind not in the table
        Event::Severity severity = Event::Severity::Note;
        quint8 device = 0;  // DeviceCode
        quint8 form = OfCommand;
        quint8 code = 0;    // a command, a byte, a status or error code
        quint8 sub = 0;     // an EXPANSION sub-command; the setup's decimals
        quint8 bits = 0;
    };
    // What a link event says beyond its kind.
    struct LinkText
    {
        QString kind; // a kind not in the table
        QString text;
        std::optional<qint64> count;
    };
    // What every message of a device looks at: kept small, beside the other
    // state each message reads (the setup, read by few, apart).
    struct DeviceState
    {
        bool answered = false;
        bool stopped = false;
        quint16 statuses = 0; // the fault statuses of its last POLL reply, one bit per code
        int missed = 0;       // commands in a row without an answer
    };
    struct Command
    {
        qint64 serial = -1;
        qint64 timeUs = 0;
        quint32 tick = 0;
        Mdb::Device device = Mdb::Device::None;
        quint8 command = 0;
        bool hidden = false;
    };
    struct Vend
    {
        quint16 price = 0;
        quint16 item = 0xFFFF;
        bool requested = false;
        std::optional<quint16> approved;
    };
    // An event made whole, by its number since the last reset.
    struct Made
    {
        quint64 generation = 0;
        quint64 number = ~quint64(0);
        Event event;
    };

    void mdbRecord(const LogRecord &r);
    void mdbRecordBesideGate(const LogRecord &r);
    void flagEvents(const LogRecord &r);
    void unanswered(const Command &c);
    Q_DECL_COLD_FUNCTION void answeringAgain(const LogRecord &r, int missed);
    void facts(const Mdb::Message &m, const MdbAckGate::Origin &origin);
    void statuses(Mdb::Device device, quint16 now, const MdbAckGate::Origin &origin);
    void readerFact(const Mdb::Event &e, Mdb::Device device, const MdbAckGate::Origin &origin);
    void vendEntry(Entry &entry, const Vend &v, Mdb::Device device) const;
    static Entry entryOf(const LogRecord &r, EventKinds::Id kind, quint8 code = 0, quint8 form = OfCommand);
    static Entry entryOf(const MdbAckGate::Origin &o, Mdb::Device device, EventKinds::Id kind, quint8 code = 0);
    void add(const Entry &entry);
    DeviceState &state(Mdb::Device device) { return m_devices[size_t(device)]; }

    // The texts (eventtexts.cpp).
    Event made(const Entry &e) const;
    static QString textOf(const Entry &e);
    static QString deviceText(const Entry &e);
    const LinkText &linkText(const Entry &e) const { return m_linkTexts[size_t(e.number - m_linkBase)]; }

    // Read and written by every message, so first and together: a record's
    // pass then touches a cache line or two of the log, not four far apart.
    // A good POLL reply without statuses or other facts, waiting for its
    // ACK: then the device's statuses are over.
    Mdb::Device m_plainPollReply = Mdb::Device::None;
    Command m_waiting; // the last command until an answer comes; serial -1: none waits
    std::array<DeviceState, Mdb::DeviceCount> m_devices;
    std::array<Vend, 2> m_vends;
    std::array<std::optional<Mdb::Setup>, Mdb::DeviceCount> m_setups;

    qsizetype m_capacity;
    // The ring of the events kept, in chunks made as it grows: a long
    // session never moves the events it has.
    static constexpr qsizetype ChunkSize = 4096;
    Entry &slot(qsizetype place);
    const Entry &entryAt(qsizetype i) const;
    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    qsizetype m_size = 0;
    qsizetype m_first = 0; // the oldest event's place once the ring is full
    quint64 m_added = 0;
    std::deque<LinkText> m_linkTexts; // of the link events kept, oldest first
    qint64 m_linkBase = 0;            // the number of m_linkTexts' first
    std::array<quint64, EventKinds::Count> m_kindCounts{};
    QHash<QString, quint64> m_otherKinds; // link events of a kind not in the table
    std::array<quint64, DeviceCodes> m_deviceCounts{};
    QHash<QString, quint64> m_busCounts; // events of the other buses, by the bus's name
    quint64 m_revision = 0;
    quint64 m_generation = 0;
    Observer m_observer;
    MdbAckGate m_gate; // of record(); a session's one gate serves it otherwise
    mutable std::array<Made, 64> m_made;
    mutable size_t m_nextMade = 0;
};
