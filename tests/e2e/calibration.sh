#!/usr/bin/env bash
# End-to-end: the operator calibrates and checks a lens, with real keys and clicks
# on the simulated micrometer under a private Xvfb display. With the 250X lens:
# 0 to 50 marks, K, the true 0.5 mm typed, OK; the same line then reads 0.5 mm and
# a new view measures 0 to 100 marks as 1 mm. Then 0.55 mm is typed for the same
# line: 0 to 100 reads 1.1 mm. Shift+K (asked, Yes) returns the lens to its default: 0 to 50
# reads 0.5 mm again. Every length is read from the journal, with its source.
# Usage: calibration.sh PROGRAM SCREEN_PROBE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program="$1"
probe="$2"
size=1024x768

e2e_start_xvfb "$size"
e2e_start_program "$program"
journal="$e2e_work/data/capture/measurements.csv"
today="$(date +%F)"

view_closed() { ! xdotool search --all --onlyvisible --pid "$e2e_app" --name '^Fm_showStretch$' >/dev/null 2>&1; }
dialog_open() { dialog="$(xdotool search --all --onlyvisible --pid "$e2e_app" --name '^Calibrate 250X$' 2>/dev/null | tail -n 1)" && [ -n "$dialog" ]; }
shot() { xwd -root -silent >"$1"; }

main="$(e2e_window)"

# Capture > Freeze (after Capture > Preview from the second view on), then the
# 0, 50 and 100 marks in a screenshot of the view.
freeze() {
  e2e_freeze "$main"
  marks=""
  find_marks() { shot "$e2e_work/view.xwd" && marks="$("$probe" scale "$e2e_work/view.xwd" "$box" 2>/dev/null)"; }
  e2e_within 100 find_marks || {
    "$probe" scale "$e2e_work/view.xwd" "$box" || true
    echo "no whole micrometer in the measurement view" >&2
    exit 1
  }
  read -r x0 y0 x50 y50 x100 y100 <<<"$marks"
}
preview() {
  e2e_within 50 view_closed || { echo "the view did not close" >&2; exit 1; }
  e2e_key "$main" alt+c p
}

# The 250X lens, once: the view keeps it for the next ones.
choose_250x() {
  e2e_key "$view" s
  panel=""
  panel_shown() {
    shot "$e2e_work/panel.xwd" || return 1
    panel="$("$probe" changed "$e2e_work/view.xwd" "$e2e_work/panel.xwd" 2>/dev/null)" || return 1
    [[ "$panel" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 50 ]
  }
  e2e_within 50 panel_shown || { echo "S showed no lens panel" >&2; exit 1; }
  e2e_click "$view" $((BASH_REMATCH[3] - X + 128 + 7)) $((BASH_REMATCH[4] - Y + 40 + 8))
  e2e_key "$view" s
}

# M and clicks on the 0 mark and the mark at x,y (whole pixels, the distance
# rounded from the marks').
measure_to() {
  read -r px0 py0 px py < <(awk -v a="$x0" -v b="$y0" -v c="$1" -v d="$2" 'function r(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
    BEGIN { print r(a), r(b), r(a) + r(c - a), r(b) + r(d - b) }')
  e2e_key "$view" m
  e2e_click "$view" "$px0" "$py0"
  xdotool mousemove --window "$view" $(((px0 + px) / 2)) $(((py0 + py) / 2))
  e2e_click "$view" "$px" "$py"
}

# K, the typed length, OK (Return).
calibrate() {
  e2e_key "$view" k
  dialog=""
  e2e_within 50 dialog_open || { echo "K opened no calibration dialog" >&2; exit 1; }
  # Typed into the focused dialog as a keyboard would (not sent to a window id).
  xdotool mousemove --window "$dialog" 5 5 windowfocus --sync "$dialog" type --delay 40 "$1"
  xdotool key --delay 60 Return
  dialog_gone() { ! dialog_open; }
  e2e_within 50 dialog_gone || { echo "OK did not close the calibration dialog" >&2; exit 1; }
}

lines_before=0
# Enter keeps the measurement; its journal line must read `want` mm within `tol`
# and name the source.
keep_and_check() {
  local want="$1" tol="$2" source="$3" line
  e2e_key "$view" Return
  journal_grew() { [ "$(grep -c '^measurement,' "$journal" 2>/dev/null || echo 0)" -gt "$lines_before" ]; }
  e2e_within 100 journal_grew || { echo "no new measurement in the journal" >&2; exit 1; }
  lines_before=$((lines_before + 1))
  line="$(grep '^measurement,' "$journal" | tail -n 1)"
  IFS=, read -r _ _ _ lens _ _ _ _ _ pixels mm per_pixel calibration _ <<<"$line"
  echo "$pixels px = $mm mm with $lens ($per_pixel mm/px, $calibration); want $want ± $tol"
  [ "$lens" = "110X" ] || { echo "lens $lens, not 250X (110X)" >&2; exit 1; }
  [ "$calibration" = "$source" ] || { echo "calibration '$calibration', not '$source'" >&2; exit 1; }
  awk -v mm="$mm" -v w="$want" -v t="$tol" 'BEGIN { d = mm - w; if (d < 0) d = -d; exit !(d <= t) }' ||
    { echo "length $mm mm is not $want mm within $tol" >&2; exit 1; }
}

# 1. Calibrate with the true 0.5 mm: the same line then reads exactly 0.5 mm.
freeze
choose_250x
measure_to "$x50" "$y50"
calibrate 0.5
keep_and_check 0.5 0.00005 "calibrated $today"
# 2. A new view with the same lens: 0 to 100 is 1 mm.
preview
freeze
measure_to "$x100" "$y100"
keep_and_check 1.0 0.002 "calibrated $today"
# 3. 0.55 typed for the 0 to 50 line, then 0 to 100 in a new view reads 1.1 mm.
preview
freeze
measure_to "$x50" "$y50"
calibrate 0.55
keep_and_check 0.55 0.00005 "calibrated $today"
preview
freeze
measure_to "$x100" "$y100"
keep_and_check 1.1 0.002 "calibrated $today"
# 4. Shift+K, asked and answered Yes: the default again, 0 to 50 is 0.5 mm within
# a pixel's worth.
preview
freeze
e2e_key "$view" shift+k
box=""
box_open() { box="$(xdotool search --all --onlyvisible --pid "$e2e_app" --name '^Calibration$' 2>/dev/null | tail -n 1)" && [ -n "$box" ]; }
e2e_within 50 box_open || { echo "Shift+K asked nothing" >&2; exit 1; }
xdotool mousemove --window "$box" 5 5 windowfocus --sync "$box" key --delay 60 alt+y
box_gone() { ! box_open; }
e2e_within 50 box_gone || { echo "Yes did not close the question" >&2; exit 1; }
xdotool mousemove --window "$view" 5 5 windowfocus --sync "$view"
measure_to "$x50" "$y50"
keep_and_check 0.5 0.002 built-in
echo "calibration end to end: ok"
