#!/usr/bin/env bash
# Runs the example commands of README.md (its indented code blocks), in the
# README's order and in one shell, from a top directory laid out as the
# repository's: the source's scripts/, tools/, tests/ and packaging/, and the
# build under test as build/app (which scripts/run.sh would have built).
# Blocks that change the system, start the window, run this suite or run
# for minutes are named and passed over, with the reason. tshark runs as a
# user who is not root (tests/wireshark/tshark-as-user.sh), as the README
# says. The box's link /tmp/tallyvue-box becomes one in the scratch folder,
# so that runs on one machine keep apart.
#
#   run-examples.sh SOURCE BUILD
#
# Exits 77 (CTest: skipped) when tshark or capinfos is not installed.
set -euo pipefail
source=$1
build=$2

for tool in tshark capinfos; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (scripts/setup-deps.sh --for-tests installs it)" >&2
        exit 77
    fi
done

top=$(mktemp -d)
made=("$build/captures/headless.pcap" "$build/mdb.pcap" "$build/vends.csv")
cleanup() {
    jobs -p | xargs -r kill 2>/dev/null || true
    rm -rf "$top"
    rm -f "${made[@]}"
}
trap cleanup EXIT
chmod 755 "$top" # tshark's user reads below it
for entry in scripts tools tests packaging README.md; do
    ln -s "$source/$entry" "$top/$entry"
done
mkdir "$top/build" "$top/bin"
ln -s "$build" "$top/build/app"
if [ "$(id -u)" -eq 0 ]; then
    printf '#!/bin/sh\nPATH="%s" exec "%s" "$@"\n' "$PATH" "$source/tests/wireshark/tshark-as-user.sh" >"$top/bin/tshark"
    chmod 755 "$top/bin/tshark"
fi

# Each block: its line in the README, then its lines. Skipped blocks are
# known by their first line.
skip_reason() {
    case "$1" in
        scripts/run.sh*) echo "builds build/app itself and starts the window, which stays" ;;
        scripts/test.sh*) echo "the whole suite, this test among it" ;;
        scripts/package.sh*) echo "CI runs it after the suite" ;;
        su\ *|git\ clone*) echo "a fresh machine's steps: they change the system and need the repository's address" ;;
        sudo\ *) echo "installs into the system" ;;
        ssh\ *) echo "a tunnel to another computer" ;;
        FUZZ_SECONDS=*) echo "CI runs scripts/fuzz.sh" ;;
        XAUTHORITY=*) echo "needs the virtual display of scripts/run.sh" ;;
        *bench/*) echo "a benchmark: minutes long, run by hand" ;;
        *) return 1 ;;
    esac
}

script=$top/examples.sh
{
    echo 'set -e'
    echo 'trap '\''echo "README example at line $readme_line failed: $readme_text" >&2'\'' ERR'
    block=()
    start=0
    previous=""
    flush() {
        [ ${#block[@]} -gt 0 ] || return 0
        if reason=$(skip_reason "${block[0]}"); then
            printf 'echo %q\n' "-- README line $start, not run: ${block[0]} ($reason)"
        else
            local i=0
            for line in "${block[@]}"; do
                line=${line//\/tmp\/tallyvue-box/$top\/tallyvue-box}
                printf 'readme_line=%d; readme_text=%q\n' $((start + i)) "$line"
                printf 'echo %q\n' "-- README line $((start + i)): $line"
                echo "$line"
                i=$((i + 1))
            done
        fi
        block=()
    }
    number=0
    while IFS= read -r text || [ -n "$text" ]; do
        number=$((number + 1))
        if [[ "$text" == "    "* ]] && { [ ${#block[@]} -gt 0 ] || [ -z "$previous" ]; }; then
            [ ${#block[@]} -gt 0 ] || start=$number
            block+=("${text#    }")
        else
            flush
        fi
        previous=$text
    done <"$source/README.md"
    flush
} >"$script"

cd "$top"
log=$top/examples.log
PATH="$top/bin:$PATH" bash "$script" >"$log" 2>&1 || { cat "$log"; echo "README examples failed" >&2; exit 1; }
cat "$log"

# What the examples show: a capture with frames, decoded lines, the
# dissector's fields with no Lua error, an export.
fail() { echo "README examples: $*" >&2; exit 1; }
grep -Eq 'Number of packets: +[1-9]' "$log" || fail "capinfos found no packets in the capture"
grep -q 'Tallyvue adapter frame' "$log" || fail "tshark -V showed no Tallyvue adapter frame"
grep -q 'Peripheral reply' "$log" || fail "the dissector's filter on replies found none"
! grep -q 'Lua Error' "$log" || fail "the dissector raised a Lua error"
[ -s "$build/mdb.pcap" ] || fail "the MDB export wrote nothing"
grep -q 'error *coin changer *checksum-error' "$log" || fail "--events showed no checksum error"
grep -q '^vend,.*,cashless 1,' "$build/vends.csv" || fail "--vends --format csv wrote no vend of cashless 1"
ran=$(grep -c '^-- README line [0-9]*: ' "$log")
passed_over=$(grep -c '^-- README line [0-9]*, not run' "$log" || true)
echo "README examples: $ran lines run, $passed_over blocks not run (named above)"
