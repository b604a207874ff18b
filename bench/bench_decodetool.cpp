// How fast tallyvue-decode turns a large capture into text, beside how fast
// the capture reads alone; all figures from one run over a capture of the
// simulator's MDB traffic. The tool's own share is split into the decoding
// session, the plain text of each line and the output, so that it shows
// where the time goes. The goals: at least 2,000,000 frames/s for --format
// text and 1,000,000 for --format jsonl, the whole process each.
//
//   bench_decodetool [capture.pcap]   (the capture is kept at that path if given)
#include "link/capturereader.h"
#include "link/capturewriter.h"
#include "session/capturedecoder.h"
#include "session/decodesession.h"
#include "session/lineprinter.h"
#include "base/recordtext.h"
#include "sim/simmodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int FrameCount = 1000000;
constexpr double TextGoal = 2000000;
constexpr double JsonlGoal = 1000000;
constexpr double BookkeepingGoal = 10.0; // percent the events, vends and timeline may add to the session
constexpr int Rounds = 5; // each figure the best of these, so that other load only lowers it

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

// bookkeeping false: without the events, the vends and the timeline, which shows their share.
void readAndDecode(const QString &path, bool plain, bool bookkeeping = true)
{
    CountingHost host(plain);
    DecodeSession session(&host);
    session.setMode(DecodeSession::ModeMdb);
    session.setBookkeeping(bookkeeping);
    CaptureReader reader;
    CaptureRecord record;
    if (reader.open(path)) {
        while (reader.next(record)) {
            if (quint8(record.bytes[4]) == 0x02)
                session.busData(record.bytes);
        }
    }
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
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("mdb.pcap");
    if (!writeCapture(path, DecodeSession::ModeMdb)) {
        std::printf("cannot write the capture\n");
        return 1;
    }
    std::FILE *null = std::fopen("/dev/null", "w");
    const double read = bestRate(FrameCount, [&] { readAlone(path); });
    // With and without the bookkeeping in alternating rounds, so that both see the same load.
    double session = 0, lean = 0;
    for (int round = 0; round < 2; ++round) {
        session = qMax(session, bestRate(FrameCount, [&] { readAndDecode(path, false); }));
        lean = qMax(lean, bestRate(FrameCount, [&] { readAndDecode(path, false, false); }));
    }
    const double added = 100.0 * (lean / session - 1.0); // extra time per frame, percent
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
    std::printf("    without events, vends, timeline: %9.0f frames/s; they add %.1f%%, goal <= %.0f%%: %s\n", lean,
                added, BookkeepingGoal, added <= BookkeepingGoal ? "met" : "NOT met");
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
