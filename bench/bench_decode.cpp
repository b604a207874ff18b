// How many bus-data frames per second the decoding core turns into log lines:
// the frame receiver cuts the box's byte stream (fed in chunks as a serial
// port delivers them), the decoding session hands each bus-data frame to the
// monitor of the mode, and the monitor builds its line for a host that throws
// the lines away. No view is involved, so the figure is the cost of framing,
// decoding and string building alone. The traffic is the simulated box's.
//
// The MDB monitor has a goal; the other monitors' figures are for information,
// and so is the rate at which LineText::plain turns the MDB cycle's lines into
// the text the log view shows (what a command-line decoder prints).
// Each figure is the best of a few rounds: on a shared machine other work can
// only slow a round down.
//   bench_decode [seconds per figure, default 1]
#include "link/adapterframe.h"
#include "link/framereceiver.h"
#include "monitors/decodesession.h"
#include "monitors/linetext.h"
#include "monitors/monitorhost.h"
#include "sim/simmodes.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double MdbGoal = 1000000.0; // frames per second
constexpr int ChunkSize = 256;        // bytes per read, about what a port hands over at once
constexpr int Cycles = 20;            // simulator cycles in the stream that is fed over and over
constexpr int Rounds = 5;

// Interpretation on and every filter checked, as a new installation starts;
// the lines go nowhere.
class NullHost : public MonitorHost
{
public:
    void appendLine(const QString &) override {}
    bool interpretEnabled() const override { return true; }
    bool filterChecked(Filter) const override { return true; }
};

// Keeps the lines, for the plain-text figure.
class CollectingHost : public NullHost
{
public:
    void appendLine(const QString &line) override { lines.append(line); }
    QStringList lines;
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
// frames are only cut, which shows the receiver's share.
Run feedFor(const QByteArray &stream, int mode, double seconds, bool decode)
{
    NullHost host;
    DecodeSession session(&host);
    session.setMode(mode);
    FrameReceiver receiver;
    Run run;
    QElapsedTimer timer;
    timer.start();
    do {
        for (qsizetype pos = 0; pos < stream.size(); pos += ChunkSize) {
            const QList<QByteArray> frames = receiver.feed(stream.mid(pos, ChunkSize));
            for (const QByteArray &frame : frames) {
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
double rate(int mode, double seconds, bool decode)
{
    int framesPerPass = 0;
    const QByteArray stream = streamOf(mode, &framesPerPass);
    double best = 0;
    for (int round = 0; round < Rounds; ++round)
        best = std::max(best, feedFor(stream, mode, seconds / Rounds, decode).rate());
    return best;
}

// Lines per second through LineText::plain, best of a few rounds.
double plainRate(double seconds)
{
    CollectingHost host;
    DecodeSession session(&host);
    for (const QByteArray &frame : SimModes::cycleFrames(DecodeSession::ModeMdb, Cycles))
        session.busData(frame);
    double best = 0;
    qsizetype characters = 0; // keeps the work from being optimised away
    for (int round = 0; round < Rounds; ++round) {
        qint64 lines = 0;
        QElapsedTimer timer;
        timer.start();
        do {
            for (const QString &line : host.lines)
                characters += LineText::plain(line).size();
            lines += host.lines.size();
        } while (timer.nsecsElapsed() < qint64(seconds / Rounds * 1e9));
        best = std::max(best, lines / (timer.nsecsElapsed() / 1e9));
    }
    return characters > 0 ? best : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 1.0;

    const double cut = rate(DecodeSession::ModeMdb, seconds, false);
    const double mdb = rate(DecodeSession::ModeMdb, seconds, true);
    std::printf("receiver alone, MDB cycle:        %10.0f frames/s\n", cut);
    std::printf("receiver + MDB monitor:           %10.0f frames/s  (%.2f us per frame; goal >= %.0f: %s)\n",
                mdb, 1e6 / mdb, MdbGoal, mdb >= MdbGoal ? "reached" : "NOT reached");

    std::printf("other monitors, for information:\n");
    for (int mode = 1; mode < SimModes::ModeCount; ++mode) {
        const double other = rate(mode, seconds / 2, true);
        std::printf("  receiver + %-5s monitor:        %10.0f frames/s  (%.2f us per frame)\n",
                    qPrintable(SimModes::name(mode)), other, 1e6 / other);
    }
    const double plain = plainRate(seconds / 2);
    std::printf("LineText::plain, MDB cycle lines: %10.0f lines/s   (%.2f us per line)\n", plain, 1e6 / plain);
    return mdb >= MdbGoal ? 0 : 1;
}
