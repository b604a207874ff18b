// The frame receiver on any byte stream, in chunks of every size: no frame it
// passes on may be malformed, and each must be bytes of the stream, in order
// and without overlap.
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
    const QList<QByteArray> chunks = input.chunks();
    const QByteArray stream = chunks.join();

    FrameReceiver receiver;
    qsizetype cursor = 0;
    auto take = [&](const QList<QByteArray> &frames) {
        for (const QByteArray &frame : frames) {
            checkFrame(frame);
            const qsizetype at = stream.indexOf(frame, cursor);
            FUZZ_CHECK(at >= 0);
            cursor = at + frame.size();
        }
    };
    for (const QByteArray &chunk : chunks)
        take(receiver.feed(chunk));
    // The link goes quiet: each stalled frame is given up in turn, until
    // nothing is left waiting.
    for (qsizetype before = receiver.rxBuffer.size(); receiver.rxState != FrameReceiver::Hunting;) {
        take(receiver.abandonPartial());
        FUZZ_CHECK(receiver.rxBuffer.size() < before);
        before = receiver.rxBuffer.size();
    }
    return 0;
}
