// The frame receiver on any byte stream, in chunks of every size and at any
// pace: no frame it passes on may be malformed, and each must be bytes of the
// stream, in order and without overlap.
//
// Input: [milliseconds between chunks] then the stream layout (see
// fuzzinput.h). The receiver's clock moves on by that step after each chunk,
// and its stall deadline is looked at as the window's timer would.
#include "fuzz/fuzzinput.h"
#include "link/adapterframe.h"
#include "link/framereceiver.h"

namespace {
void checkFrame(const QByteArray &frame)
{
    FUZZ_CHECK(frame.size() >= AdapterFrame::MinLength);
    FUZZ_CHECK(quint8(frame[0]) == AdapterFrame::Header1 && quint8(frame[1]) == AdapterFrame::Header2);
    FUZZ_CHECK(((quint8(frame[2]) << 8) | quint8(frame[3])) == frame.size());
    FUZZ_CHECK(AdapterFrame::xorCheck(frame, 2, int(frame.size()) - 4) == quint8(frame[frame.size() - 3]));
    FUZZ_CHECK(quint8(frame[frame.size() - 2]) == AdapterFrame::Trailer1
               && quint8(frame[frame.size() - 1]) == AdapterFrame::Trailer2);
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const qint64 step = input.byte();
    const QList<QByteArray> chunks = input.chunks();
    const QByteArray stream = chunks.join();

    qint64 now = 0;
    FrameReceiver receiver;
    receiver.setClock([&now] { return now; });
    qsizetype cursor = 0;
    auto take = [&](const QList<QByteArray> &frames) {
        for (const QByteArray &frame : frames) {
            checkFrame(frame);
            const qsizetype at = stream.indexOf(frame, cursor);
            FUZZ_CHECK(at >= 0);
            cursor = at + frame.size();
        }
    };
    for (const QByteArray &chunk : chunks) {
        take(receiver.feed(chunk));
        now += step;
        if (receiver.stallDeadlineIn() == 0)
            take(receiver.giveUpOverdue());
    }
    // The link goes quiet long enough for any frame to be overdue; then the
    // watchdog gives up each stalled frame in turn, until nothing waits.
    now += 1000000;
    take(receiver.giveUpOverdue());
    FUZZ_CHECK(receiver.stallDeadlineIn() <= 0);
    for (qsizetype before = receiver.rxBuffer.size(); receiver.rxState != FrameReceiver::Hunting;) {
        take(receiver.abandonPartial());
        FUZZ_CHECK(receiver.rxBuffer.size() < before);
        before = receiver.rxBuffer.size();
    }
    return 0;
}
