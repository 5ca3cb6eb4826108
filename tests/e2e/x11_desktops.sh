#!/usr/bin/env bash
# End-to-end on X11 desktops other than one plain screen, under Xvfb with no window
# manager, worked with real keys:
#   scale2   2880x1800 at QT_SCALE_FACTOR=2: after Freeze and Enter the frozen frame
#            covers the 1280 x 960 video area (its corners, edges and middle against
#            the frame saved with Save to BMP), and Alt+F opens the File menu with no click after the
#            measurement view and after the save dialog closed
#   monitors one 2304x1024 screen split into two monitors (1280x1024 and 1024x768
#            beside it): with the main window on the second, Freeze opens the view
#            there at that monitor's size
# Usage: x11_desktops.sh PROGRAM SCREEN_PROBE scale2|monitors
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program="$1"
probe="$2"
mode="$3"

fail() {
  echo "x11 $mode: $*" >&2
  exit 1
}
within() {
  local tenths="$1" _
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    e2e_alive || fail "the program ended early"
    sleep 0.1
  done
  return 1
}
windows() { xdotool search --all --onlyvisible --pid "$e2e_app" "$@" 2>/dev/null; }
view_open() { view="$(windows --name '^Fm_showStretch$' | tail -n 1)" && [ -n "$view" ]; }
view_closed() { ! windows --name '^Fm_showStretch$' >/dev/null; }
# The open menu is the program's only visible window without a title.
menu_open() { windows --name '^$' >/dev/null; }
menu_closed() { ! menu_open; }

# Freeze by the Capture menu's keys until the view opens, then Enter closes it.
freeze_and_close() {
  view=""
  for _ in $(seq 20); do
    e2e_key "$main" alt+c f
    within 30 view_open && break
  done
  [ -n "$view" ] || fail "Freeze opened no measurement view"
  eval "$(xdotool getwindowgeometry --shell "$view")"
  view_box="${WIDTH}x${HEIGHT}+${X}+${Y}"
  sleep 0.5
  for _ in 1 2 3 4; do
    e2e_key "$view" Return 2>/dev/null || true
    within 20 view_closed && return 0
  done
  fail "the measurement view stayed open after Enter"
}

# Alt+F typed into whatever has the keyboard focus must open the File menu.
file_menu_by_keys() {
  xdotool key alt+f
  within 50 menu_open || fail "Alt+F opened no menu after $1: the keyboard focus is not on the main window"
  xdotool key Escape
  within 30 menu_closed || fail "the File menu stayed open"
  echo "x11 $mode: Alt+F opened the File menu after $1 with no click"
}

case "$mode" in
scale2)
  e2e_start_xvfb 2880x1800
  export QT_SCALE_FACTOR=2
  e2e_start_program "$program"
  main="$(e2e_window "Selmarin Capture")" || fail "no main window"
  freeze_and_close
  file_menu_by_keys "the measurement view closed"

  # Save to BMP keeps the frozen frame itself (640 x 480).
  saved="$e2e_work/frozen.bmp"
  e2e_key "$main" alt+f b
  dialog=""
  # The dialog, not the File menu's popup, which can still be up while `b` works: a
  # window of the program as wide as a file dialog.
  dialog_open() {
    local w WIDTH HEIGHT X Y SCREEN WINDOW
    dialog=""
    for w in $(windows | grep -vx "$main"); do
      WIDTH=0
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
      [ "$WIDTH" -ge 800 ] && dialog="$w"
    done
    [ -n "$dialog" ]
  }
  within 100 dialog_open || fail "Save to BMP opened no dialog"
  sleep 0.5
  xdotool mousemove --window "$dialog" 5 5 windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 20 "$saved"
  xdotool key Return
  file_saved() { [ -s "$saved" ] && ! dialog_open; }
  within 100 file_saved || fail "Save to BMP wrote no $saved"
  file_menu_by_keys "the save dialog closed"

  # The video area: below the menu bar and the 29-pixel toolbar, 640 x 480 logical.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  menu_h=$((HEIGHT / 2 - 528))
  area="1280x960+${X}+$((Y + 2 * (menu_h + 29)))"
  xwd -root -silent >"$e2e_work/main.xwd"
  # The last live frame under it is the same picture, so the corners alone cannot
  # tell a frame drawn at half size in the middle; the middles of the edges can.
  read -r worst places < <("$probe" covers "$saved" "$e2e_work/main.xwd" "$area") ||
    fail "cannot compare the video area $area with the saved frame"
  echo "x11 $mode: video area $area against the saved frame, mean differences at the" \
    "corners, edges and middle: $places"
  awk -v w="$worst" 'BEGIN { exit !(w <= 6) }' ||
    fail "the frozen frame does not cover the video area $area (differences $places)"
  ;;
monitors)
  # -noreset: the monitors would go with the server reset after xrandr disconnects.
  e2e_start_xvfb 2304x1024 -noreset
  xrandr --setmonitor left 1280/338x1024/270+0+0 screen >/dev/null
  xrandr --setmonitor right 1024/271x768/203+1280+0 none >/dev/null
  xrandr --listactivemonitors | sed 's/^/x11 monitors: /'
  e2e_start_program "$program"
  main="$(e2e_window "Selmarin Capture")" || fail "no main window"
  xdotool windowmove --sync "$main" 1480 60
  sleep 0.5
  freeze_and_close
  echo "x11 $mode: main window on the right monitor; the view opened at $view_box"
  [ "$view_box" = "1024x768+1280+0" ] || fail "the view is $view_box, not 1024x768+1280+0 (the right monitor)"
  ;;
*)
  fail "unknown mode"
  ;;
esac
echo "x11 $mode: passed"
