// The Telnet stream of a serial server (RFC 2217) on any bytes, in chunks of
// every size: the data comes out the same however the stream is cut, never
// longer than what came in, and the COM port client takes every command,
// answering a refusal at most once.
// Escaped data decodes back to itself, without commands.
//
// Input: the stream layout (see fuzzinput.h).
#include "fuzz/fuzzinput.h"
#include "link/comportclient.h"
#include "link/telnetcodec.h"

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

    Telnet::Decoder whole;
    QList<Telnet::Command> wholeCommands;
    const QByteArray wholeData = whole.decode(stream, wholeCommands);
    FUZZ_CHECK(wholeData.size() <= stream.size());

    Telnet::Decoder cut;
    QList<Telnet::Command> cutCommands;
    QByteArray cutData;
    ComPortClient client;
    client.start();
    for (const QByteArray &chunk : chunks) {
        const qsizetype before = cutCommands.size();
        cutData += cut.decode(chunk, cutCommands);
        for (qsizetype i = before; i < cutCommands.size(); ++i) {
            const Telnet::Command &command = cutCommands[i];
            FUZZ_CHECK(command.payload.size() <= Telnet::Decoder::MaxSubnegotiation);
            client.take(command);
            // A refusal leaves the option off: the same refusal again is
            // not answered, so two peers never refuse each other in a loop.
            if (command.verb == Telnet::WONT || command.verb == Telnet::DONT)
                FUZZ_CHECK(client.take(command).isEmpty());
        }
    }
    FUZZ_CHECK(cutData == wholeData);
    FUZZ_CHECK(cutCommands == wholeCommands);
    FUZZ_CHECK(client.state() != ComPortClient::State::Failed || !client.failure().isEmpty());

    Telnet::Decoder back;
    QList<Telnet::Command> none;
    FUZZ_CHECK(back.decode(Telnet::escape(stream), none) == stream);
    FUZZ_CHECK(none.isEmpty());
    return 0;
}
