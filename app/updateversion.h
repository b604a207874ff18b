#pragma once

#include <QString>

// How the update checks compare versions.
namespace UpdateVersion {

// True when the offered version is newer than the one in use: as version
// numbers (the leading dot-separated integers) when both texts start with
// one, else as texts compared character by character, case-sensitive.
bool isNewer(const QString &offered, const QString &inUse);

// The box's version text from the character after its first "_" on; the
// whole text when it has none (XY_2.0.1 gives 2.0.1).
QString boxVersionInUse(const QString &boxFirmwareVersion);

}
