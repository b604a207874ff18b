#pragma once

#include "sim/boxloader.h"
#include "sim/busmessage.h"
#include "sim/faults.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class FrameReceiver;
class PtyLink;
class QTimer;

struct SimBoxConfig
{
    int initialMode = -1;   // bus mode before the first mode-set; -1: no bus traffic until then
    bool mdbIdle = false;   // MDB: start-up, then only the poll loop
    double speed = 1.0;     // 1: real time; n: n times faster; 0: as fast as the link carries
    bool bytePacing = false; // bytes leave one by one at the link's rate, not a frame at once
    int heartbeatMs = 1000; // the box's own heartbeat; 0: none
    QString version = "SIM_1.0.0";
    FaultPlan faults;
    quint32 seed = 1;
};

// A simulated adapter box on a pseudo-terminal. It answers the program's
// commands (mode set, heartbeat, boot), sends its heartbeat and, after each
// mode-set, its firmware version, and streams the traffic of the selected bus
// in bus-data frames whose ticks are milliseconds of the box's clock.
class SimBox : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 HeartbeatType = 0x04;
    static constexpr double LinkBytesPerMs = 11.52; // 115200 bit/s, 10 bits a byte

    explicit SimBox(const SimBoxConfig &config = SimBoxConfig(), QObject *parent = nullptr);
    ~SimBox() override;

    bool open();                 // creates the pty and starts the box
    QString portName() const;    // the slave path the program opens
    bool isOpen() const;

    int mode() const { return m_mode; }
    int baudIndex() const { return m_baud; }
    bool inLoader() const { return bool(m_loader); }
    // What the last loader kept (the image of the last upgrade).
    QByteArray lastLoaderResult() const { return m_lastLoaderResult; }
    quint32 tick() const { return m_tick; }
    FaultInjector &faults() { return m_faults; }

    // Bus traffic on or off (heartbeats and answers go on either way).
    void setTrafficEnabled(bool on) { m_trafficOn = on; }
    // The firmware loader the boot command starts (the loader peer unless
    // replaced; an empty factory makes the box ignore the boot command).
    void setLoaderFactory(BoxLoaderFactory factory) { m_loaderFactory = std::move(factory); }

    // One frame as the box sends it (faults applied).
    void sendFrame(const QByteArray &frame);
    void sendHeartbeat();
    void sendVersion();
    void requestUpgrade(); // upgrade request frame, type 0x50
    // Raw bytes onto the link, bypassing framing and faults.
    void sendRaw(const QByteArray &bytes);

    // One-shot faults.
    void injectNoise(int count) { m_faults.queueNoise(count); }
    void corruptNextFrame(FaultInjector::FrameFault fault) { m_faults.queueFault(fault); }
    void silence(int ms);
    void hangUp();
    bool replug(); // a new pty after a hang-up; emits portChanged

    int heartbeatsAnswered = 0;
    int modeSetsReceived = 0;

signals:
    void modeChanged(int mode, int baud);
    void heartbeatAnswered();
    void commandReceived(quint8 type, const QByteArray &frame);
    void frameSent(const QByteArray &frame); // before faults
    void loaderEntered();
    void loaderLeft();
    void hungUp();
    void portChanged(const QString &path);

private:
    void step();
    void onReceived(const QByteArray &bytes);
    void handleCommand(const QByteArray &frame);
    void setMode(int mode, int baud);
    void enterLoader();
    void leaveLoader();
    void runTraffic(qint64 delta);
    void runPlannedFaults(qint64 now);
    bool emitDueMessage(quint32 until);
    void drainOutput();

    SimBoxConfig m_config;
    PtyLink *m_link;
    QTimer *m_timer;
    std::unique_ptr<FrameReceiver> m_commands;
    std::unique_ptr<BusScenario> m_scenario;
    std::unique_ptr<BoxLoader> m_loader;
    BoxLoaderFactory m_loaderFactory;
    QByteArray m_lastLoaderResult;
    FaultInjector m_faults;
    QElapsedTimer m_clock;

    int m_mode = -1;
    int m_baud = -1;
    bool m_trafficOn = true;
    bool m_hungUp = false;
    quint32 m_tick = 0;       // the box's tick counter (ms of bus time)
    qint64 m_lastStep = 0;    // real ms at the previous step
    double m_tickCarry = 0;   // fraction of a tick not yet counted
    quint32 m_busCursor = 0;  // end tick of the last bus message
    BusMessage m_next;
    bool m_haveNext = false;
    qint64 m_nextHeartbeat = 0;
    qint64 m_silentUntil = 0;
    qint64 m_nextPlannedSilence = 0;
    qint64 m_hungUpAt = 0;
    qint64 m_loaderStart = 0;
    QByteArray m_out;         // bytes waiting for the line
    qint64 m_awaitBootUntil = 0; // after an upgrade request: quiet until boot or this time
    double m_linkBudget = 0;  // bytes the line could carry since the last step
};
