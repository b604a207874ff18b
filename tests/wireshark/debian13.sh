#!/usr/bin/env bash
# Runs the dissector's test (tst_wireshark) against Debian 13's tshark
# (Wireshark 4.4, which has the MDB dissector that Debian 12's lacks), in a
# Debian 13 root folder that it makes the first time with debootstrap
# (minbase and tshark, no recommended packages; about 420 MB) and keeps for
# the next run.
#
#   debian13.sh ROOT TEST     ROOT: the root folder, TEST: tst_wireshark
#
# As root it makes the folder with debootstrap and enters it with chroot; as
# anyone else with mmdebstrap in unshare mode (which needs subordinate ids in
# /etc/subuid and /etc/subgid) and a user namespace. Where that cannot be
# done it says why and exits 77 (CTest: skipped). TALLYVUE_DEBIAN_MIRROR
# overrides Debian's archive.
set -euo pipefail
root=$1
test=$2
mirror=${TALLYVUE_DEBIAN_MIRROR:-http://deb.debian.org/debian}

skip() {
    echo "SKIPPED: the Debian 13 part (Wireshark's MDB dissector) was not run: $*" >&2
    exit 77
}
if [ "$(id -u)" -eq 0 ]; then
    can_make() {
        command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/setup-deps.sh --for-tests installs it)"
    }
    make() { debootstrap --variant=minbase --include=tshark trixie "$1" "$mirror"; }
    remove() { rm -rf "$1"; }
else
    unshare --user --map-current-user --keep-caps true 2>/dev/null \
        || skip "this system gives $(id -un) no user namespace; run the test as root (CI does)"
    can_make() {
        command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed (scripts/setup-deps.sh --for-tests installs it)"
        unshare --user --map-auto --map-root-user true 2>/dev/null \
            || skip "$(id -un) has no subordinate ids in /etc/subuid and /etc/subgid for mmdebstrap; run the test as root (CI does)"
    }
    make() { mmdebstrap --mode=unshare --variant=minbase --include=tshark trixie "$1" "$mirror"; }
    # What mmdebstrap made belongs to the subordinate ids.
    remove() { [ ! -e "$1" ] || unshare --user --map-auto --map-root-user rm -rf "$1"; }
fi

mkdir -p "$(dirname "$root")"
# One build's test makes the folder, another waits for it.
# (Someone else's lock file is opened for reading: flock needs no more.)
{ exec 9>>"$root.lock"; } 2>/dev/null || exec 9<"$root.lock"
flock 9
if [ ! -x "$root/usr/bin/tshark" ]; then
    can_make
    remove "$root.new"
    echo "Making the Debian 13 root folder $root from $mirror"
    start=$SECONDS
    if ! make "$root.new" >"$root.log" 2>&1; then
        tail -n 20 "$root.log" >&2
        remove "$root.new"
        echo "Making the Debian 13 root folder failed; the log: $root.log" >&2
        exit 1
    fi
    mv "$root.new" "$root"
    echo "Made in $((SECONDS - start)) s"
fi
flock -u 9

work=$(mktemp -d "$root/tmp/tallyvue-wireshark.XXXXXX")
trap 'rm -rf "$work"' EXIT
TALLYVUE_TSHARK_ROOT=$root TALLYVUE_WIRESHARK_WORKDIR=$work TALLYVUE_REQUIRE_MDB_DISSECTOR=1 "$test"
