#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang++, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build/fuzz and runs each on its seed corpus
# for FUZZ_SECONDS (default 20), JOBS targets at a time (default: every
# core). Fails on any crash, leak, time-out or excess memory, and prints the
# input that did it and how to run it again.
#
#   scripts/fuzz.sh                      every target
#   scripts/fuzz.sh mdb upgrader         only these
#   FUZZ_SECONDS=3600 scripts/fuzz.sh    longer; the corpus grows in build/fuzz/run/<target>/corpus
#   scripts/fuzz.sh --seeds              rewrite tests/fuzz/seeds from the simulator's traffic
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh --fuzz

jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-20}
build=build/fuzz

# Only the libraries and the targets; lightly optimised, line tables for the reports.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DTALLYVUE_FUZZ=ON \
    -DTALLYVUE_TESTS=OFF -DTALLYVUE_BENCH=OFF >/dev/null

if [ "${1:-}" = "--seeds" ]; then
    cmake --build "$build" -j"$jobs" --target tallyvue-fuzz-seeds
    rm -rf tests/fuzz/seeds
    "$build/tests/fuzz/tallyvue-fuzz-seeds" tests/fuzz/seeds
    du -sh tests/fuzz/seeds/*
    exit 0
fi
cmake --build "$build" -j"$jobs" --target tallyvue_fuzzers

# A smaller quarantine than the default 256 MB keeps several targets within
# the machine's memory; a real growth still meets -rss_limit_mb.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:quarantine_size_mb=64"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}
export QT_QPA_PLATFORM=offscreen

wanted=" $* "
names=()
declare -A binaries
while IFS=$'\t' read -r name binary seeds; do
    [ "$#" -gt 0 ] && [[ "$wanted" != *" $name "* ]] && continue
    names+=("$name")
    binaries[$name]=$binary
    run="$build/run/$name"
    rm -rf "$run/artifacts" "$run/status"
    mkdir -p "$run/corpus" "$run/artifacts"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    echo "== fuzz_$name for ${seconds} s"
    (
        status=0
        # timeout: a target that hangs before it fuzzes fails too.
        timeout --kill-after=10 $((seconds + 120)) "$binary" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
            -artifact_prefix="$run/artifacts/" \
            "$run/corpus" "$seeds" >"$run/log" 2>&1 || status=$?
        echo "$status" >"$run/status"
    ) &
done <"$build/fuzzers.txt"
wait

failed=0
for name in "${names[@]}"; do
    run="$build/run/$name"
    status=$(cat "$run/status")
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$run/log" | grep -o '[0-9]*$' || echo "?")
    if [ "$status" -eq 0 ]; then
        echo "fuzz_$name: ok, $runs inputs"
        continue
    fi
    failed=1
    echo "fuzz_$name: FAILED (exit $status); the end of its log:"
    tail -n 60 "$run/log"
    for artifact in "$run/artifacts"/*; do
        [ -e "$artifact" ] || continue
        echo "-- input $artifact ($(stat -c %s "$artifact") bytes):"
        od -A x -t x1z -v "$artifact" | head -n 32
        echo "-- run it again: ${binaries[$name]} $artifact"
    done
done
[ ${#names[@]} -gt 0 ] || { echo "no fuzz target matched: $*" >&2; exit 2; }
exit "$failed"
