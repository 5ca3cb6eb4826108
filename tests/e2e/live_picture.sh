#!/usr/bin/env bash
# End-to-end: runs the built capture program on the simulated microscope camera
# under a private Xvfb display, waits for the live picture and checks from a
# screenshot that the video area shows a picture rather than one flat colour.
# Usage: live_picture.sh PROGRAM [SCREENSHOT.png]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program="$1"
shot="${2:-$e2e_work/screen.png}"

e2e_start_xvfb 1280x800
e2e_start_program "$program"

# The window sits at (365, 89) with its menu, toolbar and the 640 x 480 video
# area below; this box lies inside the video area whatever the menu's height.
box="440x300+465+200"
spread="" mean=""
for attempt in $(seq 60); do
  sleep 0.5
  if ! e2e_alive; then
    echo "the program ended early" >&2
    exit 1
  fi
  e2e_shot "$shot" || continue
  read -r spread mean < <(convert "$shot" -crop "$box" +repage -colorspace Gray \
    -format "%[fx:standard_deviation] %[fx:mean]\n" info:)
  # A live microscope picture: graduation marks and texture on a lit slide.
  if awk -v s="$spread" -v m="$mean" 'BEGIN { exit !(s > 0.03 && m > 0.15) }'; then
    echo "live picture after $attempt looks: spread $spread, mean $mean"
    exit 0
  fi
done
echo "no live picture in the video area: spread $spread, mean $mean" >&2
exit 1
