// How many bus-data frames per second the decoding core turns into log lines:
// the frame receiver cuts the box's byte stream (fed in chunks as a serial
// port delivers them), the decoding session hands each bus-data frame to the
// monitor of the mode, and the monitor makes its record for a host that
// throws the records away. No view is involved, so the figure is the cost of
// framing, classifying and reading alone. The traffic is the simulated box's.
//
// The MDB monitor has a goal; the other monitors' figures are for information,
// and so are the rates at which the MDB cycle's records are rendered as the
// plain text a command-line decoder prints and as the look the log view
// keeps.
// Each figure is the best of a few rounds: on a shared machine other work can
// only slow a round down.
//   bench_decode [seconds per figure, default 1]
#include "link/adapterframe.h"
#include "link/framereceiver.h"
#include "session/decodesession.h"
#include "base/monitorhost.h"
#include "base/recordtext.h"
#include "sim/simmodes.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double MdbGoal = 2000000.0; // frames per second
constexpr double BookkeepingGoal = 10.0; // percent the events, vends and timeline may add
constexpr int ChunkSize = 256;        // bytes per read, about what a port hands over at once
constexpr int Cycles = 20;            // simulator cycles in the stream that is fed over and over
constexpr int Rounds = 5;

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

// Feeds the stream chunk by chunk until the time is up; with decode false the
// frames are only cut, which shows the receiver's share; with bookkeeping
// false the session keeps no events, vends or timeline, which shows theirs.
Run feedFor(const QByteArray &stream, int mode, double seconds, bool decode, bool bookkeeping = true)
{
    NullHost host;
    DecodeSession session(&host);
    session.setMode(mode);
    session.setBookkeeping(bookkeeping);
    FrameReceiver receiver;
    Run run;
    QElapsedTimer timer;
    timer.start();
    do {
        for (qsizetype pos = 0; pos < stream.size(); pos += ChunkSize) {
            const QByteArray chunk = stream.mid(pos, ChunkSize); // as a port's read hands it over
            const FrameReceiver::Frames &frames = receiver.feedInPlace(chunk);
            for (const QByteArrayView frame : frames) {
                if (decode && quint8(frame[4]) == AdapterFrame::TypeBusData)
                    session.busData(frame);
            }
            run.frames += frames.size();
        }
    } while (timer.nsecsElapsed() < qint64(seconds * 1e9));
    run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}

// The best frames per second of a few rounds.
double rate(int mode, double seconds, bool decode, bool bookkeeping = true)
{
    int framesPerPass = 0;
    const QByteArray stream = streamOf(mode, &framesPerPass);
    double best = 0;
    for (int round = 0; round < Rounds; ++round)
        best = std::max(best, feedFor(stream, mode, seconds / Rounds, decode, bookkeeping).rate());
    return best;
}

// The MDB monitor's rate with and without the events, vends and timeline,
// in alternating rounds so that both see the same load.
std::pair<double, double> bookkeepingRates(double seconds)
{
    int framesPerPass = 0;
    const QByteArray stream = streamOf(DecodeSession::ModeMdb, &framesPerPass);
    double with = 0, without = 0;
    for (int round = 0; round < Rounds; ++round) {
        with = std::max(with, feedFor(stream, DecodeSession::ModeMdb, seconds / Rounds, true, true).rate());
        without = std::max(without, feedFor(stream, DecodeSession::ModeMdb, seconds / Rounds, true, false).rate());
    }
    return {with, without};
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
    const auto [mdb, lean] = bookkeepingRates(2 * seconds);
    const double added = 100.0 * (lean / mdb - 1.0); // extra time per frame, percent
    std::printf("receiver alone, MDB cycle:        %10.0f frames/s\n", cut);
    std::printf("receiver + MDB monitor:           %10.0f frames/s  (%.2f us per frame; goal >= %.0f: %s)\n",
                mdb, 1e6 / mdb, MdbGoal, mdb >= MdbGoal ? "reached" : "NOT reached");
    std::printf("  without events, vends, timeline:%10.0f frames/s  (they add %.1f%%; goal <= %.0f%%: %s)\n",
                lean, added, BookkeepingGoal, added <= BookkeepingGoal ? "reached" : "NOT reached");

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
