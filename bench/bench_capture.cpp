// What recording costs per frame, beside what cutting the frame out of the
// stream costs, and how fast a capture reads back. The live link brings at
// most about 1000 frames a second; the recorder runs on the same thread as
// the receiver and the view, so its share must stay small. All figures come
// from one run over the simulator's MDB traffic.
#include "link/capturereader.h"
#include "link/capturewriter.h"
#include "link/framereceiver.h"
#include "session/decodesession.h"
#include "sim/simmodes.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int FrameCount = 500000;
constexpr int FramesPerSecond = 1000; // the busiest live link
constexpr double LinkFramesPerSecond = FramesPerSecond;

QList<QByteArray> frames()
{
    const QList<QByteArray> cycle = SimModes::cycleFrames(DecodeSession::ModeMdb, 4);
    QList<QByteArray> out;
    out.reserve(FrameCount);
    for (int i = 0; i < FrameCount; ++i)
        out << cycle[i % cycle.size()];
    return out;
}

double seconds(const QElapsedTimer &timer)
{
    return qMax(timer.nsecsElapsed() / 1e9, 1e-9);
}

// Nanoseconds per frame through the receiver, in chunks of 512 bytes.
double receiverNs(const QList<QByteArray> &all)
{
    QByteArray stream;
    for (const QByteArray &f : all)
        stream += f;
    QElapsedTimer timer;
    timer.start();
    FrameReceiver rx;
    qsizetype got = 0;
    for (qsizetype pos = 0; pos < stream.size(); pos += 512)
        got += rx.feed(stream.mid(pos, 512)).size();
    const double s = seconds(timer);
    return got ? s * 1e9 / double(got) : 0;
}

// Nanoseconds per frame written; every "second" of traffic the buffer goes
// to the operating system (flush) or to the disk (sync) as the recorder does.
double writerNs(const QList<QByteArray> &all, const QString &path, bool sync, qint64 *bytes)
{
    CaptureWriter writer;
    if (!writer.open(path))
        return -1;
    QElapsedTimer timer;
    timer.start();
    qint64 t = 1735689600000000;
    for (int i = 0; i < all.size(); ++i) {
        writer.write(t + i * 1000, all[i]);
        if (i % FramesPerSecond == FramesPerSecond - 1)
            sync ? writer.sync() : writer.flush();
    }
    writer.close();
    const double s = seconds(timer);
    *bytes = writer.size();
    return s * 1e9 / double(all.size());
}

double readerFramesPerSecond(const QString &path, int *count)
{
    QElapsedTimer timer;
    timer.start();
    CaptureReader reader;
    CaptureRecord record;
    int n = 0;
    if (reader.open(path)) {
        while (reader.next(record))
            ++n;
    }
    *count = n;
    return n / seconds(timer);
}
}

int main()
{
    const QList<QByteArray> all = frames();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.pcap");

    const double rxNs = receiverNs(all);
    qint64 bytes = 0;
    const double flushNs = writerNs(all, path, false, &bytes);
    const double syncNs = writerNs(all, path, true, &bytes);
    int read = 0;
    const double readRate = readerFramesPerSecond(path, &read);

    std::printf("frames: %d of the simulator's MDB traffic, %.1f MB of capture\n", FrameCount, bytes / 1e6);
    std::printf("receiver: %.0f ns per frame\n", rxNs);
    std::printf("writer, flushed every %d frames: %.0f ns per frame, %.2f of the receiver's cost, "
                "%.0fx the link's %d frames/s\n",
                FramesPerSecond, flushNs, flushNs / rxNs, 1e9 / flushNs / LinkFramesPerSecond, FramesPerSecond);
    std::printf("writer, synced to the disk every %d frames: %.0f ns per frame, %.2f of the receiver's cost, "
                "%.0fx the link's frame rate\n",
                FramesPerSecond, syncNs, syncNs / rxNs, 1e9 / syncNs / LinkFramesPerSecond);
    std::printf("reader: %d frames, %.0f frames/s\n", read, readRate);
    return read == FrameCount ? 0 : 1;
}
