#!/usr/bin/env bash
# Inside the real-kernel VM: the whole capture program under Xvfb on the fake
# MJPG-only camera (plugged in first, as start-up looks once). Its live picture
# must be the camera's: red growing from left to right and green from top to
# bottom across the video area. Prints a GoogleTest-style result line.
# Usage: live_picture.sh BUILD_DIR
build="$1"
name="capture.LivePictureFromTheFakeCamera"
start=$(date +%s%N)
result() { # result "       OK " | "  FAILED  "
  echo "[$1] $name ($(( ($(date +%s%N) - start) / 1000000 )) ms)"
}
source "$(dirname "$0")/../e2e/lib.sh"
"$build/bin/kernel_fake_camera" --formats mjpg --log "$e2e_work/camera.log" &
camera=$!
trap 'kill $camera 2>/dev/null; e2e_cleanup' EXIT
up() { cut -d' ' -f1 /proc/uptime; }
# ImageMagick's worker threads spin-wait: on one emulated processor that costs
# tens of seconds per picture.
export MAGICK_THREAD_LIMIT=1 OMP_WAIT_POLICY=passive
for _ in $(seq 100); do [ -e /dev/video0 ] && break; sleep 0.2; done
echo "ktest: camera node at $(up)s"
e2e_start_xvfb 1280x800 || { result "  FAILED  "; exit 1; }
echo "ktest: Xvfb up at $(up)s"
CAPTURE_SIMULATED_CAMERAS=none e2e_start_program "$build/bin/capture"
# Four strips inside the 640 x 480 video area of the window at (365, 89), in one
# run of convert (each run is slow under emulation): left, right (red), top,
# bottom (green).
means() {
  convert "$shot" \
    \( +clone -crop 100x280+465+210 +repage -format "%[fx:mean.r] " -write info: +delete \) \
    \( +clone -crop 100x280+805+210 +repage -format "%[fx:mean.r] " -write info: +delete \) \
    \( +clone -crop 440x60+465+200 +repage -format "%[fx:mean.g] " -write info: +delete \) \
    \( +clone -crop 440x60+465+440 +repage -format "%[fx:mean.g]" -write info: +delete \) null:
}
shot="$e2e_work/screen.png"
for attempt in $(seq 60); do
  sleep 0.5
  e2e_alive || { echo "the program ended early"; break; }
  e2e_shot "$shot" || continue
  read -r left right top bottom <<<"$(means)"
  if awk -v l="$left" -v r="$right" -v t="$top" -v b="$bottom" \
    'BEGIN { exit !(r - l > 0.3 && b - t > 0.25) }'; then
    echo "ktest: live picture at $(up)s, after $attempt looks: red $left -> $right, green $top -> $bottom"
    result "       OK "
    exit 0
  fi
done
echo "ktest: no camera picture: red $left -> $right, green $top -> $bottom"
cat "$e2e_work/camera.log"
result "  FAILED  "
exit 1
