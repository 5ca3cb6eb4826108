#!/usr/bin/env bash
# End-to-end on the desktops operators use, with the program already built: weston
# (Wayland) at output scale 1 and 2, X11 at QT_SCALE_FACTOR 1.5 (a measurement) and
# 2 (the frozen frame, the keyboard focus after the view and a dialog), and X11 with
# two monitors. Installs what only these tests need (weston, qt6-wayland, xrandr).
# Prints each case's time; fails when any case does.
# Usage: desktops.sh [BUILD_DIR]      (default build)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-build}/bin"
program="$bin/capture"
probe="$bin/e2e_screen_probe"
[ -x "$program" ] && [ -x "$probe" ] || {
  echo "desktops: build capture and e2e_screen_probe first" >&2
  exit 1
}

packages=(weston qt6-wayland x11-xserver-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "desktops: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || exit 1
fi

start=$(date +%s)
failed=0
results=()
run() {
  local name="$1" t0 rc
  shift
  t0=$(date +%s)
  echo "--- desktops: $name"
  "$@"
  rc=$?
  results+=("$(printf '%-22s %-6s %4d s' "$name" "$([ $rc -eq 0 ] && echo passed || echo FAILED)" $(($(date +%s) - t0)))")
  [ $rc -eq 0 ] || failed=1
}

run wayland-scale-1 bash "$here/wayland.sh" "$program" "$probe" 1
run wayland-scale-2 bash "$here/wayland.sh" "$program" "$probe" 2
run x11-scale-1.5 env QT_SCALE_FACTOR=1.5 bash "$here/demo_measurement.sh" "$program" "$probe" 2880x1800
run x11-scale-2 bash "$here/x11_desktops.sh" "$program" "$probe" scale2
run x11-two-monitors bash "$here/x11_desktops.sh" "$program" "$probe" monitors

echo "--- desktops:"
printf '%s\n' "${results[@]}"
echo "desktops: $([ $failed -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - start)) s"
exit $failed
