#!/usr/bin/env bash
# End-to-end soak of the real program under a private Xvfb display on the simulated
# microscope: a minute of live picture, the camera unplugged and plugged back in
# (scripted in its preset), then 50 Freeze/Preview cycles by real key presses. Fails
# when resident memory grows by more than 5 MB or the number of open files or
# threads differs between the end and the state after warm-up. Prints the figures.
# Usage: soak.sh PROGRAM      (SOAK_PREVIEW_S, SOAK_CYCLES change the amounts)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program="$1"
preview_s="${SOAK_PREVIEW_S:-60}"
cycles="${SOAK_CYCLES:-50}"
max_growth_kb=$((5 * 1024))

# The camera's faults count from its first start, just before the main window shows.
# The minute of preview is stretched to end shortly before the unplug; the soak
# waits for it with the picture frozen (the camera stopped), so the unplug raises no
# error box and Preview reopens the camera afterwards.
unplug_s=$((preview_s + 40))
replug_s=$((unplug_s + 2))
export CAPTURE_SIMULATED_CAMERAS="microscope:unplug=${unplug_s}s,replug=${replug_s}s"
export QT_LOGGING_RULES="capture.sim.info=true"

log="$e2e_work/program.log"
started=$(date +%s)
elapsed() { echo $(($(date +%s) - started)); }
fail() {
  [ -n "${SOAK_SHOT:-}" ] && e2e_shot "$SOAK_SHOT"
  echo "soak: FAILED after $(elapsed) s: $*" >&2
  echo "soak: the program's last log lines:" >&2
  tail -n 20 "$log" >&2 || true
  exit 1
}

e2e_start_xvfb 1280x800
e2e_start_program "$program" 2>"$log"
main="$(e2e_window "Selmarin Capture")" || fail "no main window"
shown=$(date +%s)

# wait_for SECONDS COMMAND...: polls the command until it succeeds or time is up.
wait_for() {
  local until=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    e2e_alive || fail "the program ended"
    sleep 0.1
  done
  "$@"
}
view_open() { xdotool search --all --onlyvisible --pid "$e2e_app" --name '^Fm_showStretch$' >/dev/null 2>&1; }
view_closed() { ! view_open; }
# The open menu is the program's only visible window without a title.
menu_open() { xdotool search --all --onlyvisible --pid "$e2e_app" --name '^$' >/dev/null 2>&1; }
menu_closed() { ! menu_open; }
logged() { grep -q "$1" "$log"; }

# A command of the "&Capture" menu by its access keys: Alt+C, then the item's letter
# once the menu is up. Under load Qt may activate the window a moment after the X
# focus moved, dropping a key, so the menu is asked for again if it does not open.
# The pointer rests on the video area, away from the menu bar whose titles it
# would otherwise hover.
menu_command() {
  local _
  for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$main" 320 300 windowfocus --sync "$main" \
      key --window "$main" alt+c
    if wait_for 3 menu_open; then
      xdotool key "$1"
      wait_for 5 menu_closed && return 0
    fi
    key_repeats=$((key_repeats + 1))
  done
  fail "the Capture menu did not take '$1'"
}
key_repeats=0

# One Freeze: the frame grabbed opens the full-screen measurement view, which Enter
# closes (Escape is not one of its keys); Enter is pressed again if a key was dropped.
freeze() {
  local view _
  menu_command f
  wait_for 20 view_open || fail "Freeze opened no measurement view (no frame grabbed?)"
  view="$(xdotool search --all --onlyvisible --pid "$e2e_app" --name '^Fm_showStretch$' | tail -n 1)"
  sleep 0.5 # the view's first paint and activation
  # A second Enter after a slow first one reaches the main window, where it does nothing.
  for _ in $(seq 8); do
    e2e_key "$view" Return 2>/dev/null || true
    wait_for 2 view_closed && sleep 0.2 && return 0
    key_repeats=$((key_repeats + 1))
  done
  fail "the measurement view stayed open after Enter"
}
preview() { menu_command p; }
cycle() { freeze; preview; }

# The program's figures: resident kB, open files, threads.
figures() {
  local rss threads files
  rss="$(awk '/^VmRSS:/ { print $2 }' "/proc/$e2e_app/status")"
  threads="$(awk '/^Threads:/ { print $2 }' "/proc/$e2e_app/status")"
  files="$(find "/proc/$e2e_app/fd" -mindepth 1 -maxdepth 1 | wc -l)"
  echo "$rss $files $threads"
}

# Warm-up: everything made on first use (measurement view, fonts, caches) exists.
sleep 2
for _ in 1 2 3; do cycle; done
sleep 2
read -r rss0 files0 threads0 < <(figures)
echo "soak: after warm-up ($(elapsed) s): resident ${rss0} kB, open files ${files0}, threads ${threads0}"

freeze_at=$((shown + unplug_s - 15))
preview_end=$(($(date +%s) + preview_s))
[ "$freeze_at" -gt "$preview_end" ] && preview_end=$freeze_at
echo "soak: $((preview_end - $(date +%s))) s of live picture"
while [ "$(date +%s)" -lt "$preview_end" ]; do
  sleep 1
  e2e_alive || fail "the program ended during the preview"
done

logged "simulated fault: unplug" && fail "the warm-up took too long: the camera was unplugged during the preview"
freeze
echo "soak: picture frozen at $(elapsed) s; waiting for the scripted unplug (${unplug_s} s) and replug (${replug_s} s)"
wait_for 60 logged "simulated fault: unplug" || fail "the camera was not unplugged"
wait_for 30 logged "simulated fault: replug" || fail "the camera did not come back"
sleep 1
preview
echo "soak: camera back, preview restarted at $(elapsed) s"

cycle_start=$(date +%s)
for i in $(seq "$cycles"); do
  cycle || fail "cycle $i"
done
echo "soak: ${cycles} Freeze/Preview cycles in $(($(date +%s) - cycle_start)) s (keys pressed again: ${key_repeats})"

# The last Preview's stream settles; a thread or file that is only passing through
# gets a few seconds to go.
sleep 2
for _ in $(seq 10); do
  read -r rss1 files1 threads1 < <(figures)
  [ "$files1" -eq "$files0" ] && [ "$threads1" -eq "$threads0" ] && break
  sleep 0.5
done
growth=$((rss1 - rss0))
echo "soak: at the end ($(elapsed) s): resident ${rss1} kB (${growth} kB more), open files ${files1}, threads ${threads1}"

problems=()
[ "$growth" -gt "$max_growth_kb" ] && problems+=("resident memory grew by ${growth} kB (limit ${max_growth_kb} kB)")
[ "$files1" -ne "$files0" ] && problems+=("open files ${files0} -> ${files1}")
[ "$threads1" -ne "$threads0" ] && problems+=("threads ${threads0} -> ${threads1}")
if [ ${#problems[@]} -ne 0 ]; then
  ls -l "/proc/$e2e_app/fd" >&2 || true
  fail "${problems[*]}"
fi
echo "soak: passed"
