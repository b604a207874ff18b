#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) from a release build (default
# build/release, as scripts/test.sh leaves it; configured here if it is not
# yet) with Debian's hardening flags (scripts/buildflags.sh), and checks it:
# it holds the program, the simulator and decoder tools, the desktop entry,
# the icons, the manual pages, the copyright file and changelog, the AppStream
# metadata and the dissector for Wireshark; it depends on the Qt 6 libraries
# it links and on the icon theme; the installed programs run and their
# manual pages name every option of their --help; lintian finds
# no error, warning or missing hardening, and appstreamcli accepts the
# metadata. Any finding fails it. The package lands in <build>/package/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh --package

build=${1:-build/release}
jobs=${JOBS:-$(nproc)}
fail() { echo "package check failed: $*" >&2; exit 1; }

flags=$(scripts/buildflags.sh)
mapfile -t buildflags <<<"$flags"
if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" "${buildflags[@]}" >/dev/null
else
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${buildflags[@]}" >/dev/null
fi
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$type" in
    Release | RelWithDebInfo | MinSizeRel) ;;
    *) fail "$build is a ${type:-plain} build, not a release build" ;;
esac

echo "== Debian package from $build"
cmake --build "$build" -j"$jobs" >/dev/null
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B package >/dev/null)
deb=$(ls "$build"/package/*.deb)
echo "$deb"

lua_dir=$(sed -n 's/^TALLYVUE_WIRESHARK_LUA_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/tallyvue ./usr/bin/tallyvue-boxsim ./usr/bin/tallyvue-decode ./usr/share/applications/tallyvue.desktop \
            ./usr/share/icons/hicolor/48x48/apps/tallyvue.png ./usr/share/icons/hicolor/scalable/apps/tallyvue.svg \
            ./usr/share/man/man1/tallyvue.1.gz ./usr/share/man/man1/tallyvue-decode.1.gz ./usr/share/man/man1/tallyvue-boxsim.1.gz \
            ./usr/share/doc/tallyvue/copyright ./usr/share/doc/tallyvue/changelog.gz \
            ./usr/share/metainfo/org.example.tallyvue.metainfo.xml "./usr/$lua_dir/tallyvue.lua"; do
    grep -q " $path\$" <<<"$contents" || fail "no $path in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6serialport6 libpcap0.8 hicolor-icon-theme; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The dissector lies where this system's Wireshark loads global Lua plugins.
if command -v tshark >/dev/null; then
    plugins=$(tshark -G folders 2>/dev/null | sed -n 's/^Global Lua Plugins:[[:space:]]*//p')
    [ "$plugins" = "/usr/$lua_dir" ] || fail "the dissector goes to /usr/$lua_dir, Wireshark loads Lua plugins from $plugins"
fi
# The changelog's newest entry is this version.
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] \
    || fail "packaging/changelog begins with $changelog_version, the package is $(dpkg-deb -f "$deb" Version)"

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
# Each program's manual page names every option its --help names.
for program in tallyvue tallyvue-decode tallyvue-boxsim; do
    help=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --help 2>/dev/null)
    page=$(gzip -dc "$root/usr/share/man/man1/$program.1.gz" | sed 's/\\-/-/g')
    for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
        grep -qE -- "$option([^a-z-]|\$)" <<<"$page" || fail "the manual page of $program lacks $option"
    done
done

echo "== lintian and appstreamcli"
# Errors and warnings fail, and so does any hardening feature missing (lintian
# reports those as information).
findings=$(lintian --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$findings" ] || echo "$findings"
if grep -Eq '^[EW]: |hardening-' <<<"$findings"; then
    fail "lintian: $(grep -Ec '^E: ' <<<"$findings") errors, $(grep -Ec '^W: ' <<<"$findings") warnings, $(grep -c 'hardening-' <<<"$findings") missing hardening"
fi
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.tallyvue.metainfo.xml" || fail "appstreamcli: the metadata is not valid"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli: the installed tree is not valid"

echo "package ok: $(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version), depends: $depends"
