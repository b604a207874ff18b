#!/usr/bin/env bash
# Builds and runs the whole test suite twice: an optimised build, then a Debug
# build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh --for-tests

# JOBS limits the parallel build and test jobs (default: every core).
jobs=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

echo "== Release build and tests"
# With Debian's hardening flags: this build is the one scripts/package.sh packages.
flags=$(scripts/buildflags.sh)
mapfile -t buildflags <<<"$flags"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo "${buildflags[@]}" >/dev/null
cmake --build build/release -j"$jobs"
(cd build/release && ctest --output-on-failure -j"$jobs")

echo "== Debug build under ASan and UBSan, and tests"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTALLYVUE_SANITIZE=ON >/dev/null
cmake --build build/asan -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build/asan && ctest --output-on-failure -j"$jobs")
