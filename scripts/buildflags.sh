#!/usr/bin/env bash
# Prints, one a line, the CMake arguments that give a build Debian's compiler
# and linker flags (dpkg-buildflags, with every hardening feature on): those
# of the release build that scripts/test.sh tests and scripts/package.sh
# packages. Run from the repository's top directory (dpkg-buildflags maps
# that folder out of the debug information).
set -euo pipefail
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flag() { dpkg-buildflags --get "$1"; }
cxxflags="$(flag CXXFLAGS) $(flag CPPFLAGS)"
ldflags=$(flag LDFLAGS)
echo "-DCMAKE_CXX_FLAGS=$cxxflags"
echo "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
echo "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
