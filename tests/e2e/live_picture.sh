#!/usr/bin/env bash
# End-to-end: runs the built capture program on the simulated microscope camera
# under a private Xvfb display, waits for the live picture and checks from a
# screenshot that the video area shows a picture rather than one flat colour.
# Usage: live_picture.sh PROGRAM [SCREENSHOT.png]
set -euo pipefail
program="$1"
work="$(mktemp -d)"
shot="${2:-$work/screen.png}"

display=""
for n in $(seq 141 199); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }

xvfb="" app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
ready=0
for _ in $(seq 100); do
  if DISPLAY="$display" xdpyinfo >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.1
done
[ "$ready" = 1 ] || { echo "Xvfb did not start on $display" >&2; exit 1; }

# A private configuration folder, so the test leaves the user's settings alone.
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
DISPLAY="$display" QT_QPA_PLATFORM=xcb CAPTURE_SIMULATED_CAMERAS=microscope \
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" "$program" &
app=$!

# The window sits at (365, 89) with its menu, toolbar and the 640 x 480 video
# area below; this box lies inside the video area whatever the menu's height.
box="440x300+465+200"
for attempt in $(seq 60); do
  sleep 0.5
  if ! kill -0 "$app" 2>/dev/null; then
    echo "the program ended early" >&2
    exit 1
  fi
  DISPLAY="$display" import -window root "$shot" 2>/dev/null || continue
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
