#!/bin/sh
# Renders resources/svg/*.svg into the PNG icons and the window icon (.ico)
# that resources/icon.qrc compiles in, and the program's icon in the sizes of
# the desktop's icon theme (resources/hicolor/<size>/tallyvue.png, installed
# with the scalable logo.svg). Needs librsvg2-bin and imagemagick; the
# rendered files are committed, so a normal build does not run this.
set -eu
cd "$(dirname "$0")/../resources"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}"
    rsvg-convert -w $size -h $size svg/logo.svg -o "hicolor/${size}x${size}/tallyvue.png"
done
for svg in svg/*.svg; do
    name=$(basename "$svg" .svg)
    [ "$name" = logo ] && continue
    rsvg-convert -w 32 -h 32 "$svg" -o "icons/$name.png"
done
rsvg-convert -w 16 -h 16 svg/logo.svg -o /tmp/logo16.png
rsvg-convert -w 32 -h 32 svg/logo.svg -o /tmp/logo32.png
rsvg-convert -w 48 -h 48 svg/logo.svg -o /tmp/logo48.png
convert /tmp/logo16.png /tmp/logo32.png /tmp/logo48.png icons/logo.ico
rm -f /tmp/logo16.png /tmp/logo32.png /tmp/logo48.png
