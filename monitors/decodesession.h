#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

class Iebus;
class MDB;
class MdbSummary;
class MonitorHost;
class RS232;
class VSI;
class VTS;

// The decoding of bus traffic without any widget: good bus-data frames in,
// log lines out through the MonitorHost. The window, the replay of a capture
// and the command-line decoder all drive this one class, so they can never
// decode differently.
//
// A frame goes to the monitor of the selected bus mode when its mode byte is
// that mode: 0 MDB, 1 VSI, 2 VTS, 4 ieBus, 3 and 5 to 8 the raw serial
// monitor. Each monitor keeps its own state (gap, pairing, colours) for as
// long as the session lives.
class DecodeSession : public QObject
{
    Q_OBJECT
public:
    enum Mode { ModeMdb = 0, ModeVsi = 1, ModeVts = 2, Mode232 = 3, ModeIss = 4,
                ModeDebug = 5, Mode485 = 6, ModeCan = 7, ModeTtl = 8, ModeCount = 9 };

    explicit DecodeSession(MonitorHost *host, QObject *parent = nullptr);
    ~DecodeSession() override;

    // The selected bus-mode index; frames of any other mode are ignored.
    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }

    // Takes one good bus-data frame (type 0x02, whole, as it came off the link).
    void busData(const QByteArray &frame);

    // Starts every monitor and the summary afresh, as in a new session; the
    // mode stays. A replay begins so, and the same capture then always
    // decodes the same, as a first connection would show it.
    void reset();

    // The bus-mode index a bus-data frame carries; -1 for a frame too short to hold one.
    static int frameMode(const QByteArray &frame);

    MDB &mdb() { return *m_mdb; }
    // The device and money summary of the MDB traffic, hidden messages included.
    MdbSummary &summary() { return *m_summary; }

private:
    void makeMonitors();

    MonitorHost *m_host;
    int m_mode = ModeMdb;
    std::unique_ptr<MDB> m_mdb;
    std::unique_ptr<MdbSummary> m_summary;
    std::unique_ptr<RS232> m_rs232;
    std::unique_ptr<VSI> m_vsi;
    std::unique_ptr<VTS> m_vts;
    std::unique_ptr<Iebus> m_iebus;
};
