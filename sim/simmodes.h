#pragma once

#include "base/busmodes.h"
#include "sim/busmessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The bus modes by their index in the mode selector, and the traffic the
// simulated box captures in each.
namespace SimModes {

constexpr int ModeCount = BusModes::Count;

// "MDB", "VSI", "VTS", "232", "ISS", "Debug", "485", "CAN", "TTL".
QString name(int mode);
// Index of a mode name (case-insensitive; "iebus" stands for "ISS"); -1 if unknown.
int fromName(const QString &name);
QStringList names();

// Scenario names of the tool: the mode names plus "mdb-idle".
QStringList scenarioNames();

// The traffic for a mode; null for an index outside 0..8. idle picks the
// quiet MDB machine (start-up, then only the poll loop).
std::unique_ptr<BusScenario> makeScenario(int mode, int baudIndex, bool idle = false);

// The bus-data frames of the mode's first cycles, ticks as the box stamps
// them (each message starts its gap after the end of the one before). For
// tests, benchmarks and seed files that want what the box really sends.
QList<QByteArray> cycleFrames(int mode, int cycles = 1, int baudIndex = 0);

} // namespace SimModes
