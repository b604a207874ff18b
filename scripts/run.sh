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
    # The display's name is known only inside xvfb-run; its key is kept in
    # build/app/xvfb.auth, so that a screenshot can be taken from outside
    # (README, "Without a display").
    echo "No display found: starting Tallyvue on a virtual X display (xvfb-run); Ctrl-C ends both."
    exec xvfb-run -a -f "$PWD/build/app/xvfb.auth" -s "-screen 0 1280x1024x24" \
        sh -c 'echo "Virtual display $DISPLAY"; exec "$0" --simulated-box "$@"' build/app/tallyvue "$@"
fi
exec build/app/tallyvue --simulated-box "$@"
