#!/bin/sh
# Renders resources/svg/*.svg into the PNG icons and the window icon (.ico)
# that resources/icon.qrc compiles in. Needs librsvg2-bin and imagemagick;
# the rendered files are committed, so a normal build does not run this.
set -eu
cd "$(dirname "$0")/../resources"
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
