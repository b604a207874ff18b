#pragma once

#include "link/capturereader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DecodeSession;

// Feeds the frames of a capture file through a decoding session, from the
// event loop, a slice at a time: each turn of the loop spends at most the
// turn budget on frames, so that the window keeps answering and a replay of
// millions of frames can be paused or stopped at any moment.
//
// Only bus-data frames and the records of the link's events reach the
// session; heartbeats, version frames and upgrade requests are counted and
// nothing else: a replay talks to no box.
// The session decodes them with its own mode, filters and interpret flag, as
// it decodes live frames.
//
// As fast as possible by default; at the original pace the records follow
// each other as their time stamps did, except that a gap longer than the
// longest gap (2 s unless set) is shortened to it, so that a capture that was
// quiet for an hour goes on after a moment.
class CaptureReplay : public QObject
{
    Q_OBJECT
public:
    enum class Pace { Fastest, Original };
    enum class Outcome { End, Damaged, Stopped };

    struct Counts
    {
        qint64 records = 0;   // frames read from the capture, of every type
        qint64 busData = 0;   // bus-data frames among them
        qint64 otherMode = 0; // bus-data frames of another mode than the session's, not shown
        qint64 linkEvents = 0; // records of the link's events
    };

    // How a replay ended. error: where a damaged file stopped being read;
    // skipped: records that were not whole frames, if any.
    struct Result
    {
        Outcome outcome = Outcome::End;
        Counts counts;
        QString error;
        QString skipped;
    };

    static constexpr int DefaultTurnBudgetMs = 8;
    static constexpr int DefaultMaxGapMs = 2000;
    // Records a turn skips (not whole frames) between two looks at its clock.
    static constexpr qint64 SkipsPerLook = 4096;
    // The look of busMode ends after this many bytes of the file.
    static constexpr qint64 BusModeLookBytes = qint64(16) << 20;

    explicit CaptureReplay(QObject *parent = nullptr);
    ~CaptureReplay() override;

    // Opens the capture and starts feeding it to the session from the next
    // turn of the event loop on. False, with errorString(), for a file that
    // cannot be read, is not a regular file or is no capture of adapter
    // frames; a replay still running is stopped first.
    bool start(const QString &path, DecodeSession *session);
    // Ends a running replay; finished() tells it as stopped.
    void stop();

    bool isRunning() const { return m_session != nullptr; }
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    void setPace(Pace pace);
    Pace pace() const { return m_pace; }

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }
    const Counts &counts() const { return m_counts; }
    // How far the capture has been read, 0 to 1.
    double progress() const;

    // The clock of the original pace: microseconds of a steady clock. Tests
    // set one of their own and call wake() after moving it.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    void setTurnBudgetMs(int ms) { m_turnBudgetNs = qint64(qMax(0, ms)) * 1000000; }
    void setMaxGapMs(int ms) { m_maxGapUs = qint64(qMax(0, ms)) * 1000; }

    // The most frequent bus mode among the first bus-data frames of a
    // capture (at most sampleFrames of them, looked for among at most 20
    // times as many records, skipped ones included, and BusModeLookBytes);
    // -1 when those hold none of the nine modes or it cannot be read.
    static int busMode(const QString &path, int sampleFrames = 1000);

public slots:
    // Feeds what is due now; the replay's timer calls it.
    void wake();

signals:
    // After each turn that fed frames or skipped records.
    void progressed();
    void finished(const CaptureReplay::Result &result);

private:
    bool readPending();
    bool duePending();
    void feedPending();
    void finish(Outcome outcome);

    CaptureReader m_reader;
    DecodeSession *m_session = nullptr;
    QString m_path;
    QString m_error;
    qint64 m_fileSize = 0;
    Counts m_counts;
    QTimer m_timer;
    Clock m_clock;
    QElapsedTimer m_steady;
    qint64 m_turnBudgetNs = qint64(DefaultTurnBudgetMs) * 1000000;
    qint64 m_maxGapUs = qint64(DefaultMaxGapMs) * 1000;
    Pace m_pace = Pace::Fastest;
    bool m_paused = false;

    CaptureRecord m_pending; // read, not yet fed
    bool m_havePending = false;
    qint64 m_lastTimeUs = 0;    // time stamp of the record read before
    qint64 m_virtualUs = 0;     // the pending record's place in the replay, gaps shortened
    qint64 m_baseUs = 0;        // clock time of the replay's place 0
    bool m_rebase = true;       // the pending record is due now, the pace starts from it
    qint64 m_pausedAtUs = 0;
};
