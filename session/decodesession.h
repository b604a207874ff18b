#pragma once

#include "base/monitorhost.h"
#include "base/sessionconfig.h"
#include "mdb/mdbackgate.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <memory>

class EventLog;
struct LinkEvent;
class Iebus;
class MDB;
class MdbSummary;
class Timeline;
class VendLog;
class RS232;
class VSI;
class VTS;

// The decoding of bus traffic without any widget: good bus-data frames in,
// one record per message out to the MonitorHost. The window, the replay of a
// capture and the command-line decoder all drive this one class, so they can
// never decode differently.
//
// A frame goes to the monitor of the selected bus mode when its mode byte is
// that mode: 0 MDB, 1 VSI, 2 VTS, 4 ieBus, 3 and 5 to 8 the raw serial
// monitor. Each monitor keeps its own state (gap, pairing, colours) for as
// long as the session lives. The session numbers every record
// (LogRecord::serial), keeps the MDB summary, the event log, the vend log
// and the timeline of every message, hidden ones too, and hands the host
// only the messages that the display filters let through.
class DecodeSession : public QObject, private MonitorHost
{
    Q_OBJECT
public:
    enum Mode { ModeMdb = 0, ModeVsi = 1, ModeVts = 2, Mode232 = 3, ModeIss = 4,
                ModeDebug = 5, Mode485 = 6, ModeCan = 7, ModeTtl = 8 };

    explicit DecodeSession(MonitorHost *host, QObject *parent = nullptr);
    ~DecodeSession() override;

    // The mode, the interpret switch and the filters, pushed by whoever the
    // user edits them in; they apply from the next message.
    void setConfig(const SessionConfig &config);
    const SessionConfig &config() const { return m_config; }
    // The selected bus-mode index; frames of any other mode are ignored.
    void setMode(int mode);
    int mode() const { return m_config.mode; }

    // Takes one good bus-data frame (type 0x02, whole, as it came off the
    // link) with its arrival time (µs since 1970 UTC; 0: not known).
    void busData(QByteArrayView frame, qint64 timeUs = 0);
    // Takes one event of the link (from the live link, or a capture's
    // record of it): into the event log, and for a connection's turns (made,
    // lost, back, reopened, a mode-set, an upgrade) a marker line to the
    // host, whatever the mode and the filters. True when it made a line.
    bool linkEvent(const LinkEvent &event);

    // Starts every monitor, the summary, the events, the vends and the
    // timeline afresh, as in a new session; the configuration stays, and so
    // does the serial count (a serial names one message for the whole run).
    // A replay begins so, and the same capture then always decodes the
    // same, as a first connection would show it.
    void reset();

    // The bus-mode index a bus-data frame carries; -1 for a frame too short to hold one.
    static int frameMode(QByteArrayView frame);

    MDB &mdb() { return *m_mdb; }
    // The device and money summary of the MDB traffic, hidden messages included.
    MdbSummary &summary() { return *m_summary; }
    // What was abnormal or worth a look, of every message; the window adds
    // the link's events.
    EventLog &events() { return *m_events; }
    // The vends of the cashless readers and the cash on the bus.
    VendLog &vends() { return *m_vends; }
    // The messages per device and the errors and warnings per second of
    // arrival, of every record and event (the link's that the window adds too).
    Timeline &timeline() { return *m_timeline; }
    // The serial the next record gets.
    qint64 nextSerial() const { return m_nextSerial; }
    // Whether the events, the vends and the timeline are kept (the default).
    // Off, only the records and the summary are made: what the events and
    // the vends cost shows beside it (the benchmarks' baseline).
    void setBookkeeping(bool on) { m_bookkeeping = on; }
    // Whether the MDB summary is kept (the default); a host that never shows
    // it (the command-line decoder) spares what it costs.
    void setSummaryKept(bool on) { m_summaryKept = on; }

private:
    void makeMonitors();
    void appendRecord(const LogRecord &record) override; // from the monitors
    void acknowledged(const LogRecord &record);

    MonitorHost *m_host;
    SessionConfig m_config;
    std::unique_ptr<MDB> m_mdb;
    std::unique_ptr<MdbSummary> m_summary;
    std::unique_ptr<EventLog> m_events;
    std::unique_ptr<VendLog> m_vends;
    std::unique_ptr<Timeline> m_timeline;
    MdbAckGate m_gate; // one for the summary, the events and the vends
    std::array<quint64, 2> m_replyGenerations{}; // of the summary and the vends at the last reply
    qint64 m_nextSerial = 0;
    bool m_bookkeeping = true;
    bool m_summaryKept = true;
    std::unique_ptr<RS232> m_rs232;
    std::unique_ptr<VSI> m_vsi;
    std::unique_ptr<VTS> m_vts;
    std::unique_ptr<Iebus> m_iebus;
};
