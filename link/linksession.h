#pragma once

#include "link/framereceiver.h"
#include "link/linkevent.h"
#include "link/remoteaddress.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class CaptureRecorder;
class Comm;
class QIODevice;
class QSerialPort;
class QSocketNotifier;
class QTimer;
class RemotePort;

// The live link to the adapter box on a serial port, as the window and the
// command-line decoder both run it.
//
// It reads the port (the bytes of a busy link read at most once per
// coalescing interval), cuts them into frames, gives up a frame whose claimed
// length stopped coming at the receiver's deadline, answers the box's
// heartbeats, records every good frame, and keeps the port alive: the
// watchdog reopens it after a silence, the reconnect timer reopens it while
// the box restarts around a firmware upgrade, and a lost port is looked for
// until it comes back (or, without that, only reported).
//
// The port is its owner's: its name and line settings are set there, and the
// link opens and closes it. What the owner shows or decides (lines, the
// lamp, messages, the upgrade) it learns from the signals.
//
// A port named tcp://HOST:PORT or rfc2217://HOST:PORT (RemoteAddress) is a
// serial server across the network instead, which the link reaches through
// its own RemotePort and keeps as it keeps a local port: every connection
// is made beside the event loop, and a connection that is lost or cannot be
// made again is a lost port (linksessionremote.cpp).
class LinkSession : public QObject
{
    Q_OBJECT
public:
    // 0: read at every readyRead. Each read is a wake-up of the event loop,
    // which is most of what a live link costs; lines show at the view's next
    // flush anyway, and a serial adapter's own latency is of this order.
    static constexpr int ReadCoalesceMs = 25;
    static constexpr int DirectReadBytes = 32768; // read at most at once at the end of an interval
    // Intervals without a byte before a busy port's notifier is turned on
    // again (a lone burst, such as a heartbeat, gets it back after one).
    static constexpr int QuietIntervals = 2;
    static constexpr int WatchdogMs = 3000;     // without a good frame: reopen
    static constexpr int ReconnectMs = 300;     // around an upgrade: try to reopen
    static constexpr int LostPortPollMs = 1000; // a lost port: look for it
    // Read errors in a row without any byte arriving before the port counts
    // as gone: a pseudo-terminal whose far side closed reports nothing else.
    static constexpr int ReadErrorsForLoss = 3;

    // The bus mode and baud indexes the box is told (-1 goes out as 0xFF).
    struct ModeSet
    {
        int mode = 0;
        int baud = -1;
    };

    explicit LinkSession(QSerialPort *port, QObject *parent = nullptr);
    ~LinkSession() override;

    // Asked at every mode-set (Connect, the reconnection after an upgrade, a
    // lost port back), so that the box gets the mode chosen at that moment.
    void setModeSource(std::function<ModeSet()> source) { m_modeSource = std::move(source); }
    // While inProgress() says so, every chunk of port bytes goes to reader
    // at once, instead of the receiver (the box's loader talks then).
    void setUpgradeRoute(std::function<bool()> inProgress, std::function<void(const QByteArray &)> reader);
    // Off: a lost port is reported, not looked for.
    void setWaitForLostPort(bool on) { m_waitForLostPort = on; }

    // Connect: opens the port (opened()), sends the mode-set and begins a
    // capture; false when the port cannot be opened. A remote port returns
    // true once its connecting began (false for a name that is no address,
    // errorString() says why); opened() and the rest follow when it stands,
    // or openFailed().
    bool connectPort();
    // Disconnect: closes the port (closed()) and ends the capture.
    void disconnectPort();
    bool isOpen() const;
    // A remote port is being connected: at Connect, after a silence or
    // around an upgrade (not while a lost port is looked for).
    bool isConnecting() const;
    // The port now used is a remote one.
    bool isRemote() const;
    // Why the last Connect failed.
    QString errorString() const;
    // A lost port is being looked for; stopWaiting() ends that.
    bool isWaitingForPort() const;
    void stopWaiting();
    // Reads what the port holds now.
    void readData();
    // The boot command has to go out for an upgrade: sent, and the port is
    // reopened while the box restarts into its loader.
    void beginUpgrade();
    // After an upgrade: the port is reopened, and the box gets its mode.
    void reconnect();
    bool isUpgrading() const { return m_upgradeInProgress && m_upgradeInProgress(); }
    // An event the owner saw on the link (an upgrade's start and end):
    // recorded in the capture and told as the link's own (linkEvent()). A
    // time of 0 is now.
    void note(LinkEvent event);

    QSerialPort *port() const { return m_port; }
    // What the link reads and writes: the serial port, or the remote port.
    QIODevice *device() const { return m_device; }
    RemotePort *remotePort() const { return m_remote; }
    Comm *comm() const { return m_comm; }
    FrameReceiver &receiver() { return m_receiver; }
    const FrameReceiver::Counters &counters() const { return m_receiver.counters(); }
    CaptureRecorder *recorder() const { return m_recorder; }
    QTimer *readCoalesce() const { return m_readCoalesce; }
    QTimer *rxStallTimer() const { return m_rxStallTimer; }
    QTimer *linkWatchdog() const { return m_linkWatchdog; }
    QTimer *reconnectTimer() const { return m_reconnectTimer; }
    QTimer *lostPortPoll() const { return m_lostPortPoll; }

    // The counters as the command-line decoder's --stats prints them.
    static QStringList countersLines(const FrameReceiver::Counters &counters);

signals:
    void opened(); // by Connect, before the mode-set
    // A remote port could not be connected at Connect (refused, no answer,
    // the line settings refused): the link stays closed.
    void openFailed(const QString &reason);
    void closed(); // by Disconnect, before the capture ends
    // The good frames of one read, in stream order and after their
    // recording, with the read's arrival time. A batch ends after each
    // version frame and upgrade request, whose own signal follows it.
    void goodFrames(const QList<QByteArray> &frames, qint64 arrivalUs);
    void versionFrame(const QString &version);
    void upgradeRequested();
    // The watchdog closed the port after a silence and opened it again (ok)
    // or failed to.
    void reopened(bool ok);
    // The port went away (unplugged, or the far side of a pty hung up); it
    // is closed, the capture has ended, and the port is looked for if so set.
    void portLost(const QString &reason);
    // The lost port opened again, before the mode-set and the new capture.
    void portBack();
    void modeSetSent(int mode, int baud);
    // What the receiver threw away, with the arrival time of the read (or of
    // the moment it gave up).
    void badFrame(const QByteArray &bytes, qint64 arrivalUs); // wrong check byte or trailer
    void frameGivenUp(int bytesThatCame, int claimedLength, qint64 arrivalUs);
    void noiseSkipped(int byteCount, qint64 arrivalUs);
    // Every event of the link, in the order of the capture's records: the
    // connection made, lost, back and ended, what the receiver threw away,
    // the watchdog's reopening, a change of mode, and what note() was told.
    // It stands in the capture before the frames that follow it.
    void linkEvent(const LinkEvent &event);

private:
    void onReadyRead();
    void readCoalesced();
    void readAndHold();
    QSocketNotifier *readNotifier() const;
    bool holdNotifications();
    bool readWaiting();
    bool readsDirectly() const;
    void takeChunk(const QByteArray &chunk);
    void afterParse(const QList<QByteArray> &frames, qint64 arrivalUs);
    void takeFrames(const QList<QByteArray> &frames, qint64 arrivalUs);
    void tellEvents(qint64 arrivalUs);
    void armStallTimer();
    void stallStep();
    void watchdogStep();
    void reconnectStep();
    void onPortError(int error);
    void losePort(const QString &reason);
    void lostPortStep();
    void sendModeSet();
    void noteModeSet(LinkEvent::Kind kind);
    void noteReopened(bool ok);
    void begin();
    void comeBack();
    // The remote port (linksessionremote.cpp).
    enum class Attempt { None, Connect, Watchdog, Reconnect, LostPort };
    bool chooseDevice();
    void startRemote(Attempt attempt);
    void onRemoteReady();
    void onRemoteFailed(const QString &reason);
    void onRemoteLost(const QString &reason);

    QSerialPort *m_port;
    RemotePort *m_remote;
    QIODevice *m_device; // m_port or m_remote
    RemoteAddress m_address;
    Attempt m_attempt = Attempt::None;
    QString m_error;
    Comm *m_comm;
    CaptureRecorder *m_recorder;
    FrameReceiver m_receiver;
    QList<FrameReceiver::Event> m_events; // of the parse under way
    QTimer *m_readCoalesce;
    QTimer *m_rxStallTimer;
    QTimer *m_linkWatchdog;
    QTimer *m_reconnectTimer;
    QTimer *m_lostPortPoll;
    std::function<ModeSet()> m_modeSource;
    std::function<bool()> m_upgradeInProgress;
    std::function<void(const QByteArray &)> m_rawReader;
    bool m_waitForLostPort = true;
    ModeSet m_lastModeSet;
    bool m_modeSetThisConnection = false;
    int m_readErrors = 0;
    int m_quietIntervals = 0; // in a row, the notifier resting
    bool m_busy = false;      // bytes came at an interval's end since the notifier last told of some
    QByteArray m_directRead; // readWaiting's buffer, kept: a fresh 32 KB block per read costs more than the read
};
