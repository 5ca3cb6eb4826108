#!/usr/bin/env bash
# The built program's command line and exit status, as a shell or a launcher sees
# them: without a display, --help, --version and a wrong option answer before Qt
# needs one; Qt's own -platform option still reaches Qt; with the start-up log
# turned on by the README's "everything" rule the start-up lines appear; and under
# Xvfb a run without the microscope camera exits 1 once its box is answered.
# Usage: command_line.sh PROGRAM VERSION
set -uo pipefail
program="$1"
version="$2"
work="$(mktemp -d)"
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The program with no display of any kind and private folders.
bare=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config"
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" "$program")
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"

# ARGS | STATUS | first line of stdout | first line of stderr (empty: nothing at all)
while IFS='|' read -r args status out err; do
  # shellcheck disable=SC2086
  "${bare[@]}" $args >"$work/out" 2>"$work/err"
  got=$?
  [ "$got" -eq "$status" ] || fail "capture $args: exit $got, wanted $status ($(head -c 300 "$work/err"))"
  [ "$(head -n 1 "$work/out")" = "$out" ] ||
    fail "capture $args: stdout begins '$(head -n 1 "$work/out")', wanted '$out'"
  [ "$(head -n 1 "$work/err")" = "$err" ] ||
    fail "capture $args: stderr begins '$(head -n 1 "$work/err")', wanted '$err'"
  [ -n "$out" ] || [ ! -s "$work/out" ] || fail "capture $args: wrote to stdout"
  [ -n "$err" ] || [ ! -s "$work/err" ] || fail "capture $args: wrote to stderr"
  if [ "$status" -eq 2 ]; then
    sed -n 2p "$work/err" | grep -q '^Usage: capture' || fail "capture $args: no usage on stderr"
  fi
done <<LIST
--version|0|capture $version|
-v|0|capture $version|
--help|0|Usage: capture [OPTION] [QT-OPTION...]|
-h|0|Usage: capture [OPTION] [QT-OPTION...]|
--bogus|2||capture: unknown option '--bogus'
-x|2||capture: unknown option '-x'
picture.jpg|2||capture: unexpected argument 'picture.jpg'
|3||capture: no display (DISPLAY or WAYLAND_DISPLAY not set, or the display cannot be opened)
LIST
[ "$("${bare[@]}" --version | wc -l)" -eq 1 ] || fail "--version prints more than one line"

# A display named that cannot be opened: the same words and status, no abort.
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" "$program" >"$work/out" 2>"$work/err"
got=$?
[ "$got" -eq 3 ] || fail "capture with an unreachable display: exit $got, wanted 3"
grep -qx 'capture: no display (DISPLAY or WAYLAND_DISPLAY not set, or the display cannot be opened)' \
  "$work/err" || fail "capture with an unreachable display: $(head -c 300 "$work/err")"

# Qt's -platform option, given on the command line with no display: Qt takes it,
# and the "everything" rule shows the start-up's info lines.
QT_LOGGING_RULES="capture.*.debug=true" CAPTURE_SIMULATED_CAMERAS=microscope \
  "${bare[@]}" -platform offscreen >"$work/run.out" 2>"$work/run.err" &
app=$!
started=""
for _ in $(seq 600); do
  grep -q '^capture.app: mode 640 x 480' "$work/run.err" && { started=yes; break; }
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$started" ]; then
  grep -q '^capture.app: read set.ini ' "$work/run.err" || fail "no set.ini line in the start-up log"
  grep -q '^capture.app: camera Simulated Microscope' "$work/run.err" ||
    fail "no camera line in the start-up log"
else
  fail "-platform offscreen: no start-up log line ($(tail -n 5 "$work/run.err"))"
fi
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
app=""

# No camera: the box, then exit status 1. Needs a real (virtual) X display to answer
# the box with a key.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  (
    source "$(dirname "$0")/../e2e/lib.sh"
    e2e_start_xvfb 1024x768 || exit 1
    CAPTURE_SIMULATED_CAMERAS=webcam e2e_start_program "$program" 2>"$work/nocam.err"
    box="$(e2e_window '^capture$')" || { echo "no missing-camera box" >&2; exit 1; }
    e2e_key "$box" Return
    for _ in $(seq 300); do
      e2e_alive || break
      sleep 0.1
    done
    e2e_alive && { echo "still running after the box was answered" >&2; exit 1; }
    wait "$e2e_app"
    status=$?
    e2e_app=""
    [ "$status" -eq 1 ] || { echo "exit status $status after the missing-camera box, wanted 1" >&2; exit 1; }
  ) || fail "no camera"
else
  echo "no Xvfb or xdotool: the missing-camera exit status is not checked"
fi

if [ "$failures" -eq 0 ]; then
  echo "command line: passed"
else
  exit 1
fi
