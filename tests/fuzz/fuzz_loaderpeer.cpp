// The loader peer (the simulated box's firmware loader) on any bytes from the
// program, in chunks of every size, started for an upgrade or for a text
// message, with a packet it keeps quiet about and one it rejects.
//
// Input: [flags] then the stream layout (see fuzzinput.h). Flags: bit 0 set
// announces a text instead of offering an upgrade; bits 1 to 3 the packet
// that gets no answer once, bits 4 to 6 the packet that is rejected (0: none).
#include "fuzz/fuzzinput.h"
#include "sim/loaderpeer.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const quint8 flags = input.byte();
    LoaderPeer peer;
    if ((flags >> 1) & 7)
        peer.stayQuiet((flags >> 1) & 7);
    if ((flags >> 4) & 7)
        peer.rejectPacket((flags >> 4) & 7);
    if (flags & 1)
        peer.announce("Loader text");
    else
        peer.start();
    for (const QByteArray &chunk : input.chunks()) {
        peer.feed(chunk);
        // The image never holds more than the packets the INI announced.
        FUZZ_CHECK(peer.image().size() <= qsizetype(peer.total()) * LoaderPeer::ChunkSize);
    }
    return 0;
}
