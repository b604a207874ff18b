#!/usr/bin/env bash
# Prints every test case that skipped in the last ctest run of each build
# folder given, with its reason, so that a skip never hides behind "100% tests
# passed". QtTest writes one "SKIP   : Test::case(row) reason" line for each,
# and ctest keeps every test's output in Testing/Temporary/LastTest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
for build in "$@"; do
    log="$build/Testing/Temporary/LastTest.log"
    if [ ! -f "$log" ]; then
        echo "== $build: no ctest log ($log)"
        continue
    fi
    skipped=$(grep -E '^SKIP +: ' "$log" | sort || true)
    if [ -z "$skipped" ]; then
        echo "== $build: no test case skipped"
    else
        echo "== $build: $(grep -c '' <<<"$skipped") test case(s) skipped:"
        sed 's/^SKIP *: */  /' <<<"$skipped"
    fi
done
