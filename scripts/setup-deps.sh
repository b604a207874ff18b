#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tallyvue
# need, and only those that are missing.
#   --with-x    a virtual X display (xvfb-run) as well
#   --for-tests what the tests use beyond the build (tshark, debootstrap, ser2net)
#   --fuzz      clang with libFuzzer and the symbolizer (scripts/fuzz.sh)
#   --package   what cpack -G DEB and the package checks need (scripts/package.sh:
#               dpkg-buildflags, lintian, appstreamcli)
set -euo pipefail

packages=(cmake make g++ qt6-base-dev qt6-serialport-dev libgl-dev openssl libpcap-dev pkgconf)
for option in "$@"; do
    case "$option" in
        --with-x) packages+=(xvfb xauth) ;;
        # The tests open captures with tshark and capinfos (about 20 MB to
        # fetch); the dissector's test makes a Debian 13 root folder for its
        # tshark with debootstrap (as root) or mmdebstrap (as anyone else).
        # dpkg-buildflags gives the release build its hardening flags. The
        # remote ports are tested against ser2net on loopback.
        --for-tests) packages+=(tshark debootstrap mmdebstrap uidmap dpkg-dev ser2net) ;;
        --fuzz) packages+=(clang libclang-rt-14-dev llvm-14) ;;
        --package) packages+=(dpkg-dev file desktop-file-utils lintian appstream) ;;
        *) echo "setup-deps.sh: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
