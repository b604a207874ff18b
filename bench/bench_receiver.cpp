// How much faster than the serial link the frame receiver cuts a stream.
// The link carries 115200 bit/s 8N1, i.e. 11520 bytes per second; the receiver
// must stay far above that to keep up with a busy bus for hours. A noisy
// stream (stray bytes, bad check bytes, corrupted lengths) is measured beside
// a clean one, as a ratio in the same run.
#include "link/adapterframe.h"
#include "link/framereceiver.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>

namespace {
constexpr double LinkBytesPerSecond = 115200.0 / 10.0;

QByteArray cleanStream(int frames)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        out += AdapterFrame::busData(quint32(i * 3), quint32(i * 3 + 2), quint8(i & 1), 0,
                                     QByteArray::fromHex("0B010B00"));
    return out;
}

// Every 20th frame with a bad check byte, every 20th with a length of about
// 32 kB, every 20th behind stray bytes; good counts the frames left whole.
QByteArray noisyStream(int frames, int *good)
{
    QRandomGenerator rng(42);
    QByteArray out;
    *good = 0;
    for (int i = 0; i < frames; ++i) {
        QByteArray f = AdapterFrame::busData(quint32(i), quint32(i + 1), 0, 0,
                                             QByteArray::fromHex("30013000"));
        const quint32 r = rng.bounded(20u);
        if (r == 0)
            f[f.size() - 3] = char(f[f.size() - 3] ^ 0x5A); // bad check byte
        else if (r == 1)
            f[2] = char(0x7F); // corrupted length
        else if (r == 2)
            out += QByteArray("\x00\xA5\x11", 3); // stray bytes
        *good += r > 1;
        out += f;
    }
    return out;
}

// Bytes per second through the receiver, fed in chunks as a port delivers them.
double throughput(const QByteArray &stream, int chunk, int *framesOut)
{
    QElapsedTimer timer;
    timer.start();
    FrameReceiver rx;
    int frames = 0;
    for (int pos = 0; pos < stream.size(); pos += chunk)
        frames += int(rx.feed(stream.mid(pos, chunk)).size());
    const double seconds = qMax(timer.nsecsElapsed() / 1e9, 1e-9);
    *framesOut = frames;
    return stream.size() / seconds;
}
}

// The receiver reports every bad frame to the debug output; keep the run quiet.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

int main()
{
    qInstallMessageHandler(quiet);
    const QByteArray clean = cleanStream(200000);
    int good = 0;
    const QByteArray noisy = noisyStream(200000, &good);
    int cleanFrames = 0;
    int noisyFrames = 0;
    const double cleanRate = throughput(clean, 512, &cleanFrames);
    const double noisyRate = throughput(noisy, 512, &noisyFrames);
    std::printf("clean stream: %d frames, %.1f MB/s, %.0fx the link rate\n", cleanFrames,
                cleanRate / 1e6, cleanRate / LinkBytesPerSecond);
    std::printf("noisy stream: %d of %d good frames, %.1f MB/s, %.0fx the link rate, %.3f of clean speed\n",
                noisyFrames, good, noisyRate / 1e6, noisyRate / LinkBytesPerSecond, noisyRate / cleanRate);
    return 0;
}
