#!/usr/bin/env bash
# The real-kernel scenarios, run inside the VM on the host's own root: the scenario
# program once per fake camera variant (each process sees one camera model at the
# USB port), each printing GoogleTest's lines, which tests/kernel/run counts.
# Usage (by init): guest.sh BUILD_DIR
build="$1"
up() { cut -d' ' -f1 /proc/uptime; }
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime HOME=/root
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export CAPTURE_KTEST_CAMERA="$build/bin/kernel_fake_camera"
echo "ktest: uvcvideo nodrop=$(cat /sys/module/uvcvideo/parameters/nodrop 2>/dev/null)"

# variant: the formats the camera offers, and the scenarios that run on it
run_variant() {
  local formats="$1" filter="$2"
  echo "ktest: camera $formats at $(up)s"
  CAPTURE_KTEST_FORMATS="$formats" "$build/bin/kernel_camera_tests" --gtest_filter="$filter" \
    --gtest_color=no
}
run_variant yuyv '*'
# the quiet cameras, the other port and the camera's settings (its brightness
# changes YUYV frames) once, on the YUYV camera
run_variant mjpg '*-Camera/Quiet.*:OtherPort.*:Settings.*'
run_variant yuyv,mjpg 'StartUp.*:Replug.*'
echo "ktest: the capture program at $(up)s"
bash "$(dirname "$0")/live_picture.sh" "$build"
echo "ktest: dmesg"
dmesg | grep -iE 'uvc|usb 1-|gadget|BUG|Oops' | tail -n 30
echo "ktest: guest done at $(up)s"
