#!/usr/bin/env bash
# Runs tshark with the arguments given, as a user who is not root: Wireshark
# runs no Lua scripts for root. Run as root, it makes (once) the system user
# tallyvue-test and runs tshark as that user; run as anyone else, it runs
# tshark as that user.
#
# TALLYVUE_TSHARK_ROOT names a Debian root folder (tests/wireshark/debian13.sh
# makes one): tshark is then the one inside it, run through chroot (as root)
# or in a user namespace of one's own (as anyone else); paths below that
# folder in the arguments are given as seen from inside it.
set -euo pipefail

user=tallyvue-test
root=${TALLYVUE_TSHARK_ROOT:-}

# The environment inside the root folder: no home, so tshark reads no
# personal settings and writes none.
inside=(/usr/bin/env -i HOME=/nonexistent PATH=/usr/bin:/bin LANG=C.UTF-8)
if [ -n "$root" ]; then
    args=()
    for arg in "$@"; do args+=("${arg//"$root"\//\/}"); done
fi

if [ "$(id -u)" -ne 0 ]; then
    [ -n "$root" ] || exec tshark "$@"
    # A user namespace of one's own, with the capabilities to chroot, and
    # oneself still the user inside.
    exec unshare --user --map-current-user --keep-caps chroot "$root" "${inside[@]}" tshark "${args[@]}"
fi

if ! id -u "$user" >/dev/null 2>&1; then
    # Two tests may get here at once: the second useradd fails, the user is there.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null \
        || id -u "$user" >/dev/null
fi
uid=$(id -u "$user")
gid=$(id -g "$user")

[ -z "$root" ] || exec chroot --userspec="$uid:$gid" "$root" "${inside[@]}" tshark "${args[@]}"
exec setpriv --reuid="$uid" --regid="$gid" --clear-groups env HOME=/nonexistent tshark "$@"
