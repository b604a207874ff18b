#!/usr/bin/env bash
# Builds Tallyvue and starts it against the built-in simulated adapter box.
# Extra arguments go to Tallyvue.
set -euo pipefail
cd "$(dirname "$0")/.."

with_x=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    with_x="--with-x"
fi
scripts/setup-deps.sh $with_x

cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYVUE_TESTS=OFF -DTALLYVUE_BENCH=OFF >/dev/null
cmake --build build/app -j"$(nproc)" --target tallyvue

if [ -n "$with_x" ]; then
    echo "No display found: starting Tallyvue on a virtual X display (xvfb-run)."
    exec xvfb-run -a build/app/tallyvue --simulated-box "$@"
fi
exec build/app/tallyvue --simulated-box "$@"
