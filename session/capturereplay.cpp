/*
 * Replays a capture into a decoding session from a timer, in short turns. start opens the file and
 * arms the timer; wake reads one record ahead, feeds it once it is due and goes on until the
 * turn's budget is used, then arms the timer again. A non-null m_session marks a running replay,
 * and finish clears it before reporting the result. For the original pace, a record is due when
 * the clock reaches m_baseUs plus its place m_virtualUs.
 */
#include "session/capturereplay.h"

#include "base/busmodes.h"
#include "link/adapterframe.h"
#include "link/linkevent.h"
#include "session/decodesession.h"

#include <QFileInfo>

#include <array>

CaptureReplay::CaptureReplay(QObject *parent) : QObject(parent)
{
    m_steady.start();
    m_clock = [this] { return m_steady.nsecsElapsed() / 1000; };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CaptureReplay::wake);
}

CaptureReplay::~CaptureReplay() = default;

void CaptureReplay::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Readings of two clocks cannot be compared, so the base is taken afresh from the new one.
    m_rebase = true;
}

bool CaptureReplay::start(const QString &path, DecodeSession *session)
{
    // The old replay reports its end with its own counts, before they are reset below.
    if (isRunning())
        stop();
    m_path = path;
    m_error.clear();
    m_counts = Counts();
    m_havePending = false;
    m_virtualUs = 0;
    m_rebase = true;
    m_paused = false;
    if (!m_reader.openFile(path)) {
        m_error = m_reader.errorString();
        return false;
    }
    m_fileSize = QFileInfo(path).size();
    // Set only once the file is open, so a failed start leaves nothing running.
    m_session = session;
    m_timer.start(0);
    return true;
}

void CaptureReplay::stop()
{
    if (isRunning())
        finish(Outcome::Stopped);
}

void CaptureReplay::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        m_pausedAtUs = m_clock();
        m_timer.stop();
        return;
    }
    // Paused at 5 s and resumed at 8 s, the base moves on by 3 s, and a record due at 6 s comes at
    // 9 s.
    m_baseUs += m_clock() - m_pausedAtUs; // the pending record keeps its distance
    if (isRunning())
        m_timer.start(0);
}

void CaptureReplay::setPace(Pace pace)
{
    if (pace == m_pace)
        return;
    m_pace = pace;
    m_rebase = true; // the original pace counts from the next record on
    if (isRunning() && !m_paused)
        m_timer.start(0);
}

double CaptureReplay::progress() const
{
    if (!isRunning())
        return m_counts.records > 0 ? 1.0 : 0.0;
    // While records are skipped, none is pending: the reader tells how far.
    const qint64 at = m_havePending ? m_pending.offset : m_reader.offset();
    if (m_fileSize <= 0 || at < 0)
        return 0.0;
    return qBound(0.0, double(at) / double(m_fileSize), 1.0);
}

void CaptureReplay::wake()
{
    if (!isRunning() || m_paused)
        return;
    m_timer.stop();
    QElapsedTimer turn;
    turn.start();
    bool fed = false;
    bool skipped = false;
    // The budget is tested after each pass, so even a budget of 0 moves the replay forward.
    do {
        if (!m_havePending && !readPending()) {
            if (m_reader.status() == CaptureReader::Status::Reading) {
                skipped = true; // records skipped, which count against the turn
                continue;
            }
            finish(m_reader.damaged() ? Outcome::Damaged : Outcome::End);
            return;
        }
        if (!duePending())
            break;
        feedPending();
        fed = true;
    } while (turn.nsecsElapsed() < m_turnBudgetNs);

    if (m_pace == Pace::Original && m_havePending && !duePending()) {
        // Rounded up to whole milliseconds, so 1500 us waits 2 ms. A longer wait is split into
        // steps of at most a second, each ending in a new look at the clock.
        const qint64 waitUs = m_baseUs + m_virtualUs - m_clock();
        m_timer.start(int(qBound(qint64(1), (waitUs + 999) / 1000, qint64(1000))));
    } else {
        m_timer.start(0);
    }
    // Emitted after the timer is armed, so a handler that pauses or stops the replay has the last
    // word.
    if (fed || skipped)
        emit progressed();
}

bool CaptureReplay::readPending()
{
    // False can mean the end or just a long run of skipped records; wake tells them apart by the
    // reader's status.
    if (!m_reader.next(m_pending, SkipsPerLook))
        return false;
    // The first record is at place 0; every gap after it counts, shortened
    // to the longest gap, and a clock that went back counts as no gap.
    if (m_counts.records > 0)
        m_virtualUs += qBound<qint64>(0, m_pending.timeUs - m_lastTimeUs, m_maxGapUs);
    // Keeps the recorded stamp, not the shortened place: with a longest gap of 2 s, stamps of 0, 1
    // and 61 s get places 0, 1 and 3 s.
    m_lastTimeUs = m_pending.timeUs;
    m_havePending = true;
    return true;
}

bool CaptureReplay::duePending()
{
    if (m_pace == Pace::Fastest)
        return true;
    const qint64 now = m_clock();
    if (m_rebase) {
        // Makes the pending record due at once: with the clock at 10 s and the record at place 3
        // s, place 0 lies at 7 s.
        m_baseUs = now - m_virtualUs;
        m_rebase = false;
    }
    return m_baseUs + m_virtualUs <= now;
}

void CaptureReplay::feedPending()
{
    m_havePending = false;
    ++m_counts.records;
    const QByteArray &frame = m_pending.bytes;
    if (quint8(frame[4]) == LinkEventRecord::FrameType) {
        // The live session's link events, at the time they happened.
        if (const std::optional<LinkEvent> event = LinkEventRecord::read(frame, m_pending.timeUs)) {
            ++m_counts.linkEvents;
            m_session->linkEvent(*event);
        }
        return;
    }
    if (quint8(frame[4]) != AdapterFrame::TypeBusData)
        return; // no heartbeat answer, no firmware check, no upgrade
    ++m_counts.busData;
    // Only counted here; the session itself drops a frame of another mode.
    if (DecodeSession::frameMode(frame) != m_session->mode())
        ++m_counts.otherMode;
    m_session->busData(frame, m_pending.timeUs); // the capture's time: lines show when it was recorded
}

void CaptureReplay::finish(Outcome outcome)
{
    m_timer.stop();
    Result result;
    result.outcome = outcome;
    result.counts = m_counts;
    if (outcome == Outcome::Damaged)
        result.error = m_reader.errorString();
    // The reader's texts are collected before it is closed, and the state is cleared before the
    // signal, so handlers find the replay ended.
    result.skipped = m_reader.skippedText();
    m_reader.close();
    m_session = nullptr;
    m_havePending = false;
    m_paused = false;
    emit finished(result);
}

int CaptureReplay::busMode(const QString &path, int sampleFrames)
{
    CaptureReader reader;
    if (!reader.openFile(path))
        return -1;
    std::array<int, BusModes::Count> counts{};
    CaptureRecord record;
    int seen = 0;
    // Heartbeats, damaged records or huge ones do not make the look long.
    const qint64 records = qint64(sampleFrames) * 20;
    while (seen < sampleFrames && reader.recordsMet() < records && reader.offset() < BusModeLookBytes
           && reader.next(record, records - reader.recordsMet())) {
        if (quint8(record.bytes[4]) != AdapterFrame::TypeBusData)
            continue;
        // A frame with a mode outside the table still uses up part of the sample.
        ++seen;
        const int mode = DecodeSession::frameMode(record.bytes);
        if (mode >= 0 && mode < BusModes::Count)
            ++counts[size_t(mode)];
    }
    int best = -1;
    for (int mode = 0; mode < BusModes::Count; ++mode) {
        // Only a strictly higher count replaces the best, so a tie goes to the lower mode.
        if (counts[size_t(mode)] > 0 && (best < 0 || counts[size_t(mode)] > counts[size_t(best)]))
            best = mode;
    }
    return best;
}
