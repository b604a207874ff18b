// The MDB monitor with its interpreter and the coin changer, bill validator
// and cashless decoders, through the decoding session: good MDB bus-data
// frames of any content, under any interpret flag and display filters. Every
// record is rendered as HTML, plain text and the view's look, which must agree.
//
// Input: [host flags] then frame records (see fuzzinput.h).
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
    // Every line shows something: at least the time gap.
    auto sink = [](const LogRecord &, const QString &plain) { FUZZ_CHECK(!plain.trimmed().isEmpty()); };
    FuzzHost<decltype(sink)> host(input.byte(), sink);
    DecodeSession session(&host);
    session.setConfig(host.config(DecodeSession::ModeMdb));
    for (QByteArray frame = input.nextBusData(DecodeSession::ModeMdb); !frame.isEmpty();
         frame = input.nextBusData(DecodeSession::ModeMdb))
        session.busData(frame);
    return 0;
}
