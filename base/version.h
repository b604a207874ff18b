#pragma once

// The program's version, from the build (CMake's project version), for
// every program of the project to say the same.
namespace Version {
inline const char *text() { return TALLYVUE_VERSION; }
}
