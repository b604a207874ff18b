// How many bus-data frames per second the decoding core turns into log lines:
// the frame receiver cuts the box's byte stream (fed in chunks as a serial
// port delivers them), the decoding session hands each bus-data frame to the
// monitor of the mode, and the monitor makes its record for a host that
// throws the records away. No view is involved, so the figure is the cost of
// framing, classifying and reading alone. The traffic is the simulated box's.
//
// The MDB monitor has two goals: its rate, and that the events, vends and
// timeline add at most 10% to its time. The other monitors' figures are for information,
// and so are the rates at which the MDB cycle's records are rendered as the
// plain text a command-line decoder prints and as the look the log view
// keeps.
// Each rate is the best of a few rounds: on a shared machine other work can
// only slow a round down. The bookkeeping's share is the median of pairs of
// feeds that take turns, in thread CPU time.
//   bench_decode [seconds per figure, default 1]
#include "link/adapterframe.h"
#include "link/framereceiver.h"
#include "session/decodesession.h"
#include "base/monitorhost.h"
#include "base/recordtext.h"
#include "sim/simmodes.h"
#include "pairs.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double MdbGoal = 2000000.0; // frames per second
constexpr double BookkeepingGoal = 10.0; // percent the events, vends and timeline may add
constexpr int ChunkSize = 256;        // bytes per read, about what a port hands over at once
constexpr int Cycles = 20;            // simulator cycles in the stream that is fed over and over
constexpr int Rounds = 5;
constexpr int Pairs = 8;                  // feeds with and without the bookkeeping, for its share
constexpr qint64 FramesPerPair = 1000000; // frames each feed of a pair decodes
constexpr int ChunksPerTurn = 40;         // about a thousand frames

// The records go nowhere (the session runs with interpretation on and every
// filter checked, as a new installation starts).
class NullHost : public MonitorHost
{
public:
    void appendRecord(const LogRecord &) override {}
};

// Renders each record as a command-line decoder's text or as the view's look.
class RenderingHost : public MonitorHost
{
public:
    explicit RenderingHost(bool look) : m_look(look) {}
    void appendRecord(const LogRecord &record) override
    {
        if (m_look) {
            characters += RecordText::look(record).text.size();
        } else {
            text.resize(0);
            RecordText::appendPlain(text, record);
            characters += text.size();
        }
    }
    qsizetype characters = 0;

private:
    bool m_look;
    QString text;
};

struct Run
{
    qint64 frames = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? frames / seconds : 0; }
};

QByteArray streamOf(int mode, int *framesOut)
{
    const QList<QByteArray> frames = SimModes::cycleFrames(mode, Cycles);
    QByteArray stream;
    for (const QByteArray &f : frames)
        stream += f;
    *framesOut = int(frames.size());
    return stream;
}

// A receiver and a session fed the stream chunk by chunk, each chunk a copy
// as a port's read hands it over, with the time that read would give it
// (256 bytes at 115200 bit/s, about 22 ms apart: the timeline has seconds
// to count in), and the thread CPU time the chunks took. With decode false
// the frames are only cut, which shows the receiver's share.
class Feed
{
public:
    Feed(const QByteArray &stream, int mode, bool decode, bool bookkeeping = true)
        : m_stream(stream), m_decode(decode), m_session(&m_host)
    {
        m_session.setMode(mode);
        m_session.setBookkeeping(bookkeeping);
    }
    void chunks(qsizetype count)
    {
        const double start = threadSeconds();
        for (qsizetype i = 0; i < count; ++i) {
            const QByteArray chunk = m_stream.mid(m_pos, ChunkSize);
            m_pos = m_pos + chunk.size() == m_stream.size() ? 0 : m_pos + chunk.size();
            m_timeUs += qint64(ChunkSize) * 10 * 1000000 / 115200;
            for (const QByteArrayView frame : m_receiver.feedInPlace(chunk)) {
                if (m_decode && quint8(frame[4]) == AdapterFrame::TypeBusData)
                    m_session.busData(frame, m_timeUs);
                ++frames;
            }
        }
        seconds += threadSeconds() - start;
    }
    // One side of a pair has fed its share.
    bool done() const { return frames >= FramesPerPair; }
    qint64 frames = 0;
    double seconds = 0;

private:
    const QByteArray &m_stream;
    bool m_decode;
    NullHost m_host;
    DecodeSession m_session;
    FrameReceiver m_receiver;
    qsizetype m_pos = 0;
    qint64 m_timeUs = 1735689600000000;
};

// Feeds the stream, a whole pass at a time, until the time is up.
Run feedFor(const QByteArray &stream, int mode, double seconds, bool decode)
{
    Feed feed(stream, mode, decode);
    const qsizetype chunksPerPass = (stream.size() + ChunkSize - 1) / ChunkSize;
    QElapsedTimer timer;
    timer.start();
    do {
        feed.chunks(chunksPerPass);
    } while (timer.nsecsElapsed() < qint64(seconds * 1e9));
    return Run{feed.frames, timer.nsecsElapsed() / 1e9};
}

// The best frames per second of a few rounds.
double rate(int mode, double seconds, bool decode)
{
    int framesPerPass = 0;
    const QByteArray stream = streamOf(mode, &framesPerPass);
    double best = 0;
    for (int round = 0; round < Rounds; ++round)
        best = std::max(best, feedFor(stream, mode, seconds / Rounds, decode).rate());
    return best;
}

// The time per frame with the events, vends and timeline over the time
// without them, for each of Pairs pairs of feeds of FramesPerPair frames.
// The two of a pair take turns by a few chunks (takeTurns); the other
// load's share of the processor is not in thread CPU time. A best of whole runs timed one after the other moved by ten
// points and more on a shared machine.
std::vector<double> bookkeepingRatios()
{
    int framesPerPass = 0;
    const QByteArray stream = streamOf(DecodeSession::ModeMdb, &framesPerPass);
    std::vector<double> ratios;
    for (int pair = 0; pair < Pairs; ++pair) {
        Feed with(stream, DecodeSession::ModeMdb, true, true), without(stream, DecodeSession::ModeMdb, true, false);
        takeTurns(with, without, [](Feed &side) { side.chunks(ChunksPerTurn); });
        ratios.push_back((with.seconds / with.frames) / qMax(without.seconds / without.frames, 1e-15));
    }
    return ratios;
}

// Frames per second decoded and rendered (plain text, or the view's look),
// best of a few rounds.
double renderRate(double seconds, bool look)
{
    const QList<QByteArray> frames = SimModes::cycleFrames(DecodeSession::ModeMdb, Cycles);
    RenderingHost host(look);
    DecodeSession session(&host);
    double best = 0;
    for (int round = 0; round < Rounds; ++round) {
        qint64 count = 0;
        QElapsedTimer timer;
        timer.start();
        do {
            for (const QByteArray &frame : frames)
                session.busData(frame);
            count += frames.size();
        } while (timer.nsecsElapsed() < qint64(seconds / Rounds * 1e9));
        best = std::max(best, count / (timer.nsecsElapsed() / 1e9));
    }
    return host.characters > 0 ? best : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 1.0;

    const double cut = rate(DecodeSession::ModeMdb, seconds, false);
    const double mdb = rate(DecodeSession::ModeMdb, seconds, true);
    const std::vector<double> ratios = bookkeepingRatios();
    const double added = 100.0 * (median(ratios) - 1.0); // extra time per frame, percent
    std::printf("receiver alone, MDB cycle:        %10.0f frames/s\n", cut);
    std::printf("receiver + MDB monitor:           %10.0f frames/s  (%.2f us per frame; goal >= %.0f: %s)\n",
                mdb, 1e6 / mdb, MdbGoal, mdb >= MdbGoal ? "reached" : "NOT reached");
    std::printf("  events, vends and timeline add  %9.1f%%  (goal <= %.0f%%: %s)\n", added, BookkeepingGoal,
                added <= BookkeepingGoal ? "reached" : "NOT reached");
    std::printf("    (the median of %d pairs in thread CPU time, frames with times, taking turns: %s%%)\n",
                int(ratios.size()), percents(ratios).constData());

    std::printf("other monitors, for information:\n");
    for (int mode = 1; mode < SimModes::ModeCount; ++mode) {
        const double other = rate(mode, seconds / 2, true);
        std::printf("  receiver + %-5s monitor:        %10.0f frames/s  (%.2f us per frame)\n",
                    qPrintable(SimModes::name(mode)), other, 1e6 / other);
    }
    const double plain = renderRate(seconds / 2, false);
    const double look = renderRate(seconds / 2, true);
    std::printf("session + plain text, MDB cycle:  %10.0f frames/s  (%.2f us per frame)\n", plain, 1e6 / plain);
    std::printf("session + view's look, MDB cycle: %10.0f frames/s  (%.2f us per frame)\n", look, 1e6 / look);
    return mdb >= MdbGoal && added <= BookkeepingGoal ? 0 : 1;
}
