#!/usr/bin/env bash
# Draws the toolbar icons' 2x pictures (32 x 32) from shapes, the 1x ones being the
# 16 x 16 pixel drawings beside them. Needs ImageMagick. Usage: bash make-2x-icons.sh
cd "$(dirname "$0")"
out=.
set -e
# preview@2x
convert -size 32x32 xc:none +antialias \
  -fill none -stroke '#303030' -strokewidth 2 -draw "rectangle 3,5 28,26" \
  -stroke none -fill '#1E9E3A' -antialias -draw "roundrectangle 10,8 23,23 5,5" \
  "PNG32:$out/preview@2x.png"
# freeze@2x
convert -size 32x32 xc:none +antialias \
  -fill '#202020' -draw "rectangle 8,6 15,8" \
  -fill '#A0A8B0' -stroke '#202020' -strokewidth 2 -draw "rectangle 3,9 28,25" \
  -antialias -fill '#2A6FD6' -stroke '#202020' -strokewidth 2 -draw "polygon 16,10.5 22,17 16,23.5 10,17" \
  "PNG32:$out/freeze@2x.png"
# exit@2x
convert -size 32x32 xc:none +antialias \
  -fill '#C89B5A' -stroke '#303030' -strokewidth 2 -draw "rectangle 5,3 16,29" \
  -stroke none -fill '#D02020' -draw "rectangle 14,14 22,17" \
  -antialias -draw "polygon 21,9 29,15.5 21,22" \
  "PNG32:$out/exit@2x.png"
