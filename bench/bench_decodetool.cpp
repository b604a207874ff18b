// How fast tallyvue-decode turns a large capture into text, beside how fast
// the capture reads alone; all figures from one run over a capture of the
// simulator's MDB traffic. The tool's own share is split into the decoding
// session, the plain text of each line and the output, so that it shows
// where the time goes. The goals: at least 2,000,000 frames/s for --format
// text and 1,000,000 for --format jsonl, the whole process each; and that
// the events, vends and timeline add at most 10% to the session's time, by
// the median of pairs of decodings that take turns, in thread CPU time: the
// figure a shared machine's other load disturbs the least.
//
//   bench_decodetool [capture.pcap]   (the capture is kept at that path if given)
#include "link/capturereader.h"
#include "link/capturewriter.h"
#include "session/capturedecoder.h"
#include "session/decodesession.h"
#include "session/lineprinter.h"
#include "base/recordtext.h"
#include "sim/simmodes.h"
#include "pairs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace {
constexpr int FrameCount = 1000000;
constexpr double TextGoal = 2000000;
constexpr double JsonlGoal = 1000000;
constexpr double BookkeepingGoal = 10.0; // percent the events, vends and timeline may add to the session
constexpr int Rounds = 5; // each figure the best of these, so that other load only lowers it
constexpr int Pairs = 8;  // runs with and without the bookkeeping, for its share

double bestRate(qint64 frames, const std::function<void()> &run)
{
    double best = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = qMax(best, frames / qMax(timer.nsecsElapsed() / 1e9, 1e-9));
    }
    return best;
}

bool writeCapture(const QString &path, int mode)
{
    const QList<QByteArray> cycle = SimModes::cycleFrames(mode, 4);
    CaptureWriter writer;
    if (cycle.isEmpty() || !writer.open(path))
        return false;
    qint64 t = 1735689600000000;
    for (int i = 0; i < FrameCount; ++i)
        writer.write(t + i * 1000, cycle[i % cycle.size()]);
    return writer.close();
}

void readAlone(const QString &path)
{
    CaptureReader reader;
    CaptureRecord record;
    if (reader.open(path)) {
        while (reader.next(record)) {
        }
    }
}

// A host that counts records and optionally renders their plain text.
class CountingHost : public MonitorHost
{
public:
    explicit CountingHost(bool plain) : m_plain(plain) {}
    void appendRecord(const LogRecord &record) override
    {
        ++lines;
        if (m_plain) {
            m_text.resize(0);
            RecordText::appendPlain(m_text, record);
            chars += m_text.size();
        }
    }
    qint64 lines = 0;
    qint64 chars = 0;

private:
    bool m_plain;
    QString m_text;
};

// A reading and decoding of the capture as the tool does it (each frame with
// its record's time, which the timeline needs), a slice of records at a time,
// with the thread CPU time it took.
class TimedDecoding
{
public:
    TimedDecoding(const QString &path, bool bookkeeping, bool plain = false) : m_host(plain), m_session(&m_host)
    {
        m_session.setMode(DecodeSession::ModeMdb);
        m_session.setBookkeeping(bookkeeping);
        m_done = !m_reader.open(path);
    }
    void slice(int records)
    {
        const double start = threadSeconds();
        for (int i = 0; i < records && !m_done; ++i) {
            m_done = !m_reader.next(m_record);
            if (!m_done && quint8(m_record.bytes[4]) == 0x02)
                m_session.busData(m_record.bytes, m_record.timeUs);
        }
        seconds += threadSeconds() - start;
    }
    bool done() const { return m_done; }
    double seconds = 0;

private:
    CountingHost m_host;
    DecodeSession m_session;
    CaptureReader m_reader;
    CaptureRecord m_record;
    bool m_done = false;
};

// The whole capture read and decoded at once; plain: each line's plain text made too.
void readAndDecode(const QString &path, bool plain)
{
    TimedDecoding decoding(path, true, plain);
    decoding.slice(std::numeric_limits<int>::max());
}

// The time with the events, vends and timeline over the time without them,
// for each of Pairs pairs of whole decodings. The two of a pair take turns by
// slices of a thousand records (takeTurns).
std::vector<double> bookkeepingRatios(const QString &path, double *leanSeconds)
{
    std::vector<double> ratios;
    *leanSeconds = 1e9;
    for (int pair = 0; pair < Pairs; ++pair) {
        TimedDecoding with(path, true), without(path, false);
        takeTurns(with, without, [](TimedDecoding &side) { side.slice(1000); });
        ratios.push_back(with.seconds / qMax(without.seconds, 1e-9));
        *leanSeconds = qMin(*leanSeconds, without.seconds);
    }
    return ratios;
}

void printTo(const QString &path, LinePrinter::Format format, std::FILE *out)
{
    LinePrinter::Options options;
    options.format = format;
    LinePrinter printer(options, out);
    CaptureDecoder decoder(printer);
    QStringList problems;
    decoder.decodeFile(path, &problems);
}

// The built tool as a user runs it, output to /dev/null; 0 if not built.
double toolRate(const QString &path, const QStringList &arguments)
{
    const QString tool = QCoreApplication::applicationDirPath() + "/../tools/tallyvue-decode";
    if (!QFileInfo(tool).isExecutable())
        return 0;
    bool ok = true;
    const double rate = bestRate(FrameCount, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(tool, arguments + QStringList{path});
        ok = ok && process.waitForFinished(600000) && process.exitCode() == 0;
    });
    return ok ? rate : -1;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (argc > 2 || (argc > 1 && argv[1][0] == '-')) { // an option is no path to write the capture to
        std::printf("usage: bench_decodetool [capture.pcap]\n");
        return 2;
    }
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("mdb.pcap");
    if (!writeCapture(path, DecodeSession::ModeMdb)) {
        std::printf("cannot write the capture\n");
        return 1;
    }
    std::FILE *null = std::fopen("/dev/null", "w");
    const double read = bestRate(FrameCount, [&] { readAlone(path); });
    const double session = bestRate(FrameCount, [&] { readAndDecode(path, false); });
    double leanSeconds = 0;
    const std::vector<double> ratios = bookkeepingRatios(path, &leanSeconds);
    const double lean = FrameCount / qMax(leanSeconds, 1e-9);
    const double added = 100.0 * (median(ratios) - 1.0); // extra time per frame, percent
    const double plain = bestRate(FrameCount, [&] { readAndDecode(path, true); });
    const double text = bestRate(FrameCount, [&] { printTo(path, LinePrinter::Format::Text, null); });
    const double html = bestRate(FrameCount, [&] { printTo(path, LinePrinter::Format::Html, null); });
    const double jsonl = bestRate(FrameCount, [&] { printTo(path, LinePrinter::Format::Jsonl, null); });
    const double tool = toolRate(path, {"--format", "text"});
    const double toolJsonl = toolRate(path, {"--format", "jsonl"});
    const double toolEvents = toolRate(path, {"--events"});
    const double toolVends = toolRate(path, {"--vends"});
    std::fclose(null);

    std::printf("capture: %d frames of the simulator's MDB traffic, %.1f MB\n", FrameCount,
                QFileInfo(path).size() / 1e6);
    std::printf("reading the capture alone:        %9.0f frames/s\n", read);
    std::printf("  + decoding session (lines made): %9.0f frames/s, %.2f of reading\n", session, session / read);
    std::printf("    without events, vends, timeline: %9.0f frames/s (CPU time); they add %.1f%%, goal <= %.0f%%: %s\n",
                lean, added, BookkeepingGoal, added <= BookkeepingGoal ? "met" : "NOT met");
    std::printf("      (the median of %d pairs in thread CPU time, frames with their times, taking turns: %s%%)\n", Pairs,
                percents(ratios).constData());
    std::printf("  + plain text of every line:      %9.0f frames/s, %.2f of reading\n", plain, plain / read);
    std::printf("  + text written (--format text):  %9.0f frames/s, %.2f of reading\n", text, text / read);
    std::printf("  --format html:                   %9.0f frames/s, %.2f of reading\n", html, html / read);
    std::printf("  --format jsonl:                  %9.0f frames/s, %.2f of reading\n", jsonl, jsonl / read);
    if (tool <= 0 || toolJsonl <= 0) {
        std::printf("tallyvue-decode: %s\n", tool < 0 || toolJsonl < 0 ? "failed" : "not built");
        return 1;
    }
    std::printf("tallyvue-decode --format text, the whole process:  %.0f frames/s, %.2f of reading; goal %.0f: %s\n",
                tool, tool / read, TextGoal, tool >= TextGoal ? "met" : "NOT met");
    std::printf("tallyvue-decode --format jsonl, the whole process: %.0f frames/s, %.2f of reading; goal %.0f: %s\n",
                toolJsonl, toolJsonl / read, JsonlGoal, toolJsonl >= JsonlGoal ? "met" : "NOT met");
    // For information: the tables instead of the lines.
    std::printf("tallyvue-decode --events, the whole process:       %.0f frames/s, %.2f of reading\n",
                toolEvents, toolEvents / read);
    std::printf("tallyvue-decode --vends, the whole process:        %.0f frames/s, %.2f of reading\n",
                toolVends, toolVends / read);
    return tool >= TextGoal && toolJsonl >= JsonlGoal ? 0 : 1;
}
