#!/usr/bin/env bash
# End-to-end on a Wayland desktop: weston's desktop shell nested in Xvfb at output
# scale 1 or 2, the program on it with QT_QPA_PLATFORM=wayland, worked through
# weston with real keys and clicks: Freeze from the live picture, the measurement view
# covering the screen with the lens panel's three buttons and the result panel on
# it, 250X and the micrometer's 0 to 50 marks (0.5 mm), Enter, Save to BMP.
# Usage: wayland.sh PROGRAM SCREEN_PROBE SCALE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program="$1"
probe="$2"
scale="$3"
width=$((1280 * scale)) height=$((960 * scale))

e2e_start_xvfb "${width}x${height}"
e2e_start_weston "$scale"
E2E_QPA=wayland e2e_start_program "$program" 2>"$e2e_work/program.log"
journal="$e2e_work/data/capture/measurements.csv"

fail() {
  echo "wayland x$scale: $*" >&2
  [ -n "${E2E_KEEP:-}" ] && echo "files kept in $e2e_work" >&2
  tail -n 5 "$e2e_work/program.log" >&2 || true
  exit 1
}
# within TENTHS COMMAND...: polls the command for that many tenths of a second (a
# screenshot of a large screen takes seconds on a loaded machine, so time counts).
within() {
  local until=$((SECONDS + ($1 + 9) / 10))
  shift
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    e2e_alive || fail "the program ended early"
    sleep 0.1
  done
  "$@"
}
shot() { xwd -root -silent >"$1"; }
# Keys go to weston's window, which hands them to the focused Wayland window.
keys() { xdotool windowfocus --sync "$e2e_weston_window" key --delay 80 "$@"; }
# A menu command by its access keys. Alt is held down on its own for a moment: a
# loaded weston may otherwise pass it on as a lone Alt, which puts Qt's menu bar in
# keyboard mode, so that the letter opens another menu.
menu_keys() {
  xdotool windowfocus --sync "$e2e_weston_window" keydown alt sleep 0.3 key "$1" sleep 0.3 \
    keyup alt sleep 0.5 key "$2"
}
click() { xdotool mousemove --sync "$1" "$2" click 1; }

# Freeze (Capture > Freeze) until the measurement view covers the screen: the
# micrometer's marks found in the whole screen, at least as far apart as the view's
# enlargement makes them (the live picture in its window is too small to be found).
# The live picture may not run yet at the first try.
marks=""
view_shown() {
  shot "$e2e_work/view.xwd" && marks="$("$probe" marks "$e2e_work/view.xwd" 2>/dev/null)" &&
    awk -v s="$(awk '{ print $5 }' <<<"$marks")" -v min=$((48 * scale)) 'BEGIN { exit !(s >= min) }'
}
# weston does not always give the new main window the keyboard: a right click
# (weston activates on left and right ones; the video area has no menu for it) on
# the screen's middle, always inside
# the 640-pixel-wide window on a 1280 x 960 desktop, focuses it. The pointer then
# leaves the middle, where the view would show it over the micrometer.
# Freeze is the toolbar button that has the keyboard focus at start (Space), the
# Capture menu's Freeze when that did not take.
for try in $(seq 10); do
  xdotool mousemove --sync $((width / 2)) $((height / 2)) click 3 mousemove $((width / 2)) 4
  keys Escape Escape
  if [ $((try % 2)) -eq 1 ]; then keys space; else menu_keys c f; fi
  within 80 view_shown && break
done
[ -n "$marks" ] && view_shown || fail "Freeze opened no full-screen measurement view"
read -r x0 y0 x50 y50 spacing <<<"$marks"

# Where the picture stands on the screen: 4/3 of the screen height wide, centred.
pic_w=$((4 * height / 3))
left=$(((width - pic_w) / 2))
[ "$left" -lt 0 ] && left=0
right=$((left + pic_w < width ? left + pic_w : width))

# S shows the lens panel in the bottom-left corner, whole (its bottom row holds the
# three lens buttons' captions).
keys s
panel=""
changed_after() {
  shot "$e2e_work/after.xwd" || return 1
  panel="$("$probe" changed "$1" "$e2e_work/after.xwd" 2>/dev/null)" || return 1
  [[ "$panel" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 50 ]
}
within 50 changed_after "$e2e_work/view.xwd" || fail "S showed no lens panel"
read -r pw ph px py <<<"${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
echo "wayland x$scale: lens panel ${pw}x${ph} at ($px, $py) on ${width}x${height}"
[ "$px" -le $((left + 4 * scale)) ] && [ $((py + ph)) -le "$height" ] &&
  [ $((py + ph)) -ge $((height - 4 * scale)) ] && [ "$ph" -ge $((85 * scale)) ] ||
  fail "the lens panel ${pw}x${ph}+${px}+${py} is not whole in the bottom-left corner"
cp "$e2e_work/after.xwd" "$e2e_work/panel.xwd"
click $((px + (128 + 7) * scale)) $((py + (40 + 8) * scale))
sleep 0.3
shot "$e2e_work/lens.xwd"

# M shows the measuring panel in the bottom-right corner of the picture.
keys m
within 50 changed_after "$e2e_work/lens.xwd" || fail "M showed no measuring panel"
read -r mw mh mx my <<<"${BASH_REMATCH[1]} ${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
echo "wayland x$scale: measuring panel ${mw}x${mh} at ($mx, $my)"
[ $((mx + mw)) -le "$right" ] && [ $((mx + mw)) -ge $((right - 4 * scale)) ] &&
  [ $((my + mh)) -le "$height" ] && [ $((my + mh)) -ge $((height - 4 * scale)) ] ||
  fail "the measuring panel is not in the picture's bottom-right corner (right edge $right)"

read -r px0 py0 px50 py50 < <(awk -v a="$x0" -v b="$y0" -v c="$x50" -v d="$y50" \
  'function r(v) { return int(v + 0.5) } BEGIN { print r(a), r(b), r(a) + r(c - a), r(b) + r(d - b) }')
click "$px0" "$py0"
xdotool mousemove --sync $(((px0 + px50) / 2)) $(((py0 + py50) / 2))
click "$px50" "$py50"
# The result panel (169 x 49, button face) takes the measuring panel's corner.
rw=$((169 * scale)) rh=$((49 * scale))
result_box="$((rw - 8 * scale))x$((rh - 8 * scale))+$((mx + mw - rw + 4 * scale))+$((my + mh - rh + 4 * scale))"
result_shown() {
  shot "$e2e_work/result.xwd" &&
    awk -v f="$("$probe" colour "$e2e_work/result.xwd" "$result_box" F0F0F0)" 'BEGIN { exit !(f > 0.6) }'
}
within 50 result_shown || fail "no result panel in $result_box"
keys Return

journal_has_measurement() { grep -q '^measurement,' "$journal" 2>/dev/null; }
within 100 journal_has_measurement || fail "no measurement in the journal"
line="$(grep '^measurement,' "$journal" | tail -n 1)"
IFS=, read -r _ _ _ lens screen _ _ _ _ pixels mm per_pixel _ _ <<<"$line"
echo "wayland x$scale: marks $spacing px apart; $pixels px = $mm mm with $lens ($per_pixel mm/px) on $screen"
[ "$lens" = "110X" ] || fail "lens $lens, not the 250X lens (110X)"
[ "$screen" = "${width}x${height}" ] || fail "screen $screen, not ${width}x${height}"
awk -v mm="$mm" 'BEGIN { d = mm - 0.5; if (d < 0) d = -d; exit !(d <= 0.002) }' ||
  fail "length $mm mm is not 0.5000 mm within 0.002"

# Save to BMP: the file dialog takes the name typed into it.
saved="$e2e_work/frozen.bmp"
file_saved() { [ -s "$saved" ]; }
# The name is typed only once the dialog is up (a large part of the screen changed):
# typed into an open menu instead, its letters would be menu commands.
dialog_shown() {
  shot "$e2e_work/dialog.xwd" &&
    [[ "$("$probe" changed "$e2e_work/before.xwd" "$e2e_work/dialog.xwd" 2>/dev/null)" =~ ^([0-9]+)x([0-9]+) ]] &&
    [ "${BASH_REMATCH[1]}" -gt $((300 * scale)) ] && [ "${BASH_REMATCH[2]}" -gt $((200 * scale)) ]
}
for _ in 1 2 3 4; do
  keys Escape Escape
  sleep 0.5
  shot "$e2e_work/before.xwd"
  menu_keys f b
  within 80 dialog_shown || continue
  sleep 1
  xdotool key ctrl+a
  xdotool type --delay 20 "$saved"
  xdotool key Return
  within 50 file_saved && break
done
file_saved || fail "Save to BMP wrote no $saved"
echo "wayland x$scale: saved $(identify -format '%wx%h' "$saved" 2>/dev/null) to $saved"
if grep -qi "does not support\|QWindow::requestActivate\|setGeometry" "$e2e_work/program.log"; then
  grep -i "does not support\|requestActivate\|setGeometry" "$e2e_work/program.log" >&2
  fail "the program asked Wayland for what it cannot do"
fi
echo "wayland x$scale: passed"
