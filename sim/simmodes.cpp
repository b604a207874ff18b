/*
 * Turns a bus mode index into simulated traffic, with names passed through from BusModes;
 * cycleFrames takes its scenario from makeScenario and lays the messages on one running tick.
 */
#include "sim/simmodes.h"

#include "link/adapterframe.h"
#include "base/busmodes.h"
#include "sim/busscenarios.h"
#include "sim/mdbscenario.h"

namespace SimModes {

QString name(int mode)
{
    return BusModes::name(mode);
}

int fromName(const QString &text)
{
    return BusModes::fromName(text);
}

QStringList names()
{
    return BusModes::names();
}

QStringList scenarioNames()
{
    QStringList out = names();
    // Later names move up by one, so a position in this list is not a mode index.
    out.insert(1, "MDB-idle");
    return out;
}

std::unique_ptr<BusScenario> makeScenario(int mode, int baudIndex, bool idle)
{
    switch (mode) {
    case 0:
        return std::make_unique<MdbScenario>(idle ? MdbScenario::Idle : MdbScenario::Full);
    case 1:
        return std::make_unique<VsiScenario>();
    case 2:
        return std::make_unique<VtsScenario>();
    case 4:
        return std::make_unique<IebusScenario>();
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
        // Only these modes use baudIndex, just as only mode 0 looks at idle.
        return std::make_unique<RawScenario>(quint8(mode), baudIndex);
    default:
        return nullptr;
    }
}

QList<QByteArray> cycleFrames(int mode, int cycles, int baudIndex)
{
    QList<QByteArray> frames;
    const std::unique_ptr<BusScenario> scenario = makeScenario(mode, baudIndex);
    if (!scenario)
        return frames;
    // Set once, outside the cycle loop, so ticks run on from one cycle to the next.
    quint32 cursor = 0;
    for (int number = 0; number < cycles; ++number) {
        for (const BusMessage &m : scenario->cycle(number)) {
            // With cursor 100, gap 5 and duration 3, the frame is stamped 105 to 108 and the next
            // gap counts from 108.
            const quint32 start = cursor + m.gap;
            cursor = start + m.duration;
            frames.append(AdapterFrame::busData(start, cursor, m.direction, quint8(mode), m.payload));
        }
    }
    return frames;
}

} // namespace SimModes
