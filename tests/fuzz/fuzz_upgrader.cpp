// The firmware upgrader's receive path (FWUpgrade::upgradeHandling) on any
// bytes from the box's loader, in chunks of every size, with a firmware pair
// ready and the upgrade mode on, as after the upgrade start; then the
// response timer runs out until the mode ends.
//
// Input: the stream layout (see fuzzinput.h).
#include "fuzz/fuzzfirmware.h"
#include "fuzz/fuzzinput.h"
#include "firmware/fwupgrade.h"

#include <QTemporaryDir>

namespace {
QString firmwareDir;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzSetUp(argc, argv);
    static QTemporaryDir dir;
    firmwareDir = dir.path();
    if (!dir.isValid() || !FuzzFirmware::install(firmwareDir))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    FuzzFirmware::Port port;
    FWUpgrade upgrader(&port);
    FUZZ_CHECK(upgrader.openFirmware(firmwareDir));
    upgrader.upgradeInProgress = true;
    for (const QByteArray &chunk : input.chunks()) {
        upgrader.upgradeHandling(chunk);
        FUZZ_CHECK(upgrader.currentSequence() <= FuzzFirmware::Packets);
        port.take();
    }
    for (int i = 0; i < 4; ++i)
        upgrader.responseTimeout();
    FUZZ_CHECK(!upgrader.resending());
    return 0;
}
