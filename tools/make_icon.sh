#!/bin/bash
# Makes windows/skarvel.ico from data/skarvel.svg: the sizes Windows asks for
# (title bar, taskbar, Explorer's views), 256 px stored as PNG as Explorer
# expects. The result is committed; run again after changing the SVG.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
small=()
for size in 16 20 24 32 40 48 64; do
  rsvg-convert -w $size -h $size "$root/data/skarvel.svg" -o "$tmp/$size.png"
  small+=("$tmp/$size.png")
done
rsvg-convert -w 256 -h 256 "$root/data/skarvel.svg" -o "$tmp/256.png"
icotool -c -o "$root/windows/skarvel.ico" "${small[@]}" -r "$tmp/256.png"
