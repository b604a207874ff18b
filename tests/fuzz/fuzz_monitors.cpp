// The VSI, VTS, ieBus and raw serial monitors through the decoding session:
// good bus-data frames of any content in one of the modes 1 to 8, under any
// interpret flag and display filters. Every record is rendered as HTML, plain
// text and the view's look, which must agree.
//
// Input: [host flags] [mode] then frame records (see fuzzinput.h); the mode
// byte is taken modulo 8, plus 1.
#include "fuzz/fuzzinput.h"
#include "session/decodesession.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    // A line may be blank (a direction other than master or slave).
    auto sink = [](const LogRecord &record, const QString &plain) {
        FUZZ_CHECK(plain.isEmpty() == (record.layout == LogRecord::Layout::Blank));
    };
    FuzzHost<decltype(sink)> host(input.byte(), sink);
    const quint8 mode = quint8(1 + input.byte() % 8);
    DecodeSession session(&host);
    session.setConfig(host.config(mode));
    for (QByteArray frame = input.nextBusData(mode); !frame.isEmpty(); frame = input.nextBusData(mode))
        session.busData(frame);
    return 0;
}
