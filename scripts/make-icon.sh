#!/usr/bin/env bash
# Draws Quillet's 16 by 16 green musical note into src/resources/music_green.png.
# The committed picture was made with this script; run it again only to change the icon.
set -euo pipefail
cd "$(dirname "$0")/.."
convert -size 16x16 xc:none \
  -fill '#1f9a2e' -stroke '#0d5c18' -strokewidth 1 \
  -draw "ellipse 5,12.5 3,2.2 0,360" \
  -stroke '#0d5c18' -strokewidth 1.6 -draw "line 7.6,12 7.6,1.5" \
  -fill '#1f9a2e' -stroke '#0d5c18' -strokewidth 1 -draw "path 'M 8,1.5 C 10,3 13.5,4.5 12.5,9 C 12,7 10.5,6 8,5.5 Z'" \
  PNG32:src/resources/music_green.png
# The desktop's icon sizes, scaled without smoothing so the note stays sharp.
for size in 16 32 48 64 128 256; do
  mkdir -p "packaging/icons/${size}x${size}"
  convert src/resources/music_green.png -filter point -resize "${size}x${size}" \
    "PNG32:packaging/icons/${size}x${size}/org.quillet.Quillet.png"
done
