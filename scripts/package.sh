#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) in a configured build directory
# (default build/release, as scripts/test.sh leaves it) and checks it: it
# holds the program, the simulator and decoder tools, the desktop entry and the icons, it
# depends on the Qt 6 libraries it links, and the installed programs run.
# The package lands in <build>/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh --package

build=${1:-build/release}
jobs=${JOBS:-$(nproc)}
[ -f "$build/CPackConfig.cmake" ] || { echo "package.sh: $build is not a configured build directory" >&2; exit 2; }

echo "== Debian package from $build"
cmake --build "$build" -j"$jobs" >/dev/null
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B package >/dev/null)
deb=$(ls "$build"/package/*.deb)
echo "$deb"

fail() { echo "package check failed: $*" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tallyvue ./usr/bin/tallyvue-boxsim ./usr/bin/tallyvue-decode ./usr/share/applications/tallyvue.desktop \
            ./usr/share/icons/hicolor/48x48/apps/tallyvue.png ./usr/share/icons/hicolor/scalable/apps/tallyvue.svg; do
    grep -q " $path\$" <<<"$contents" || fail "no $path in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6serialport6 libpcap0.8; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The installed tree runs: the program and the tools report their version,
# and the tools (no window) need no Widgets.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/tallyvue.desktop" || fail "the desktop entry is not valid"
version=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/tallyvue" --version 2>/dev/null)
expected=$(sed -n 's/^project(Tallyvue VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$version" = "tallyvue $expected" ] || fail "tallyvue --version says: $version, not tallyvue $expected"
for tool in tallyvue-boxsim tallyvue-decode; do
    "$root/usr/bin/$tool" --version >/dev/null || fail "$tool does not run"
    ! readelf -d "$root/usr/bin/$tool" | grep -q 'libQt6Widgets' || fail "$tool links Widgets"
done
echo "package ok: $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version), depends: $depends"
