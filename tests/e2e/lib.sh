# Shared pieces of the end-to-end scripts: a private Xvfb display, a private
# configuration and data folder, the program started on the simulated
# microscope, and clean-up on exit. Source it from a bash script:
#   source "$(dirname "$0")/lib.sh"
#   e2e_start_xvfb 1280x800          # sets DISPLAY, e2e_display, e2e_work
#   e2e_start_program PROGRAM        # sets e2e_app (its pid)
#   e2e_shot FILE.png                # a screenshot of the whole screen
#   e2e_start_weston SCALE           # a Wayland compositor on that display (then
#                                    # E2E_QPA=wayland for the program)
# Everything started here is stopped, and e2e_work removed, when the script ends.

e2e_work="$(mktemp -d)"
e2e_xvfb=""
e2e_weston=""
e2e_app=""

e2e_cleanup() {
  [ -n "$e2e_app" ] && kill "$e2e_app" 2>/dev/null || true
  [ -n "$e2e_weston" ] && kill "$e2e_weston" 2>/dev/null || true
  [ -n "$e2e_xvfb" ] && kill "$e2e_xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${E2E_KEEP:-}" ] || rm -rf "$e2e_work"
}
trap e2e_cleanup EXIT

# e2e_start_xvfb [WIDTHxHEIGHT [XVFB-OPTIONS...]]: a display of its own, free of other tests'.
# Xvfb picks the number itself (-displayfd) and takes it with its lock file, so
# scripts started at the same moment never share a server. -noreset: by default the
# server resets when its last client leaves (xdpyinfo below, any xdotool call), and a
# program that connects during that reset fails to start ("Could not load the Qt
# platform plugin").
e2e_start_xvfb() {
  local size="${1:-1280x800}" n=""
  shift || true
  e2e_display=""
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" 3>"$e2e_work/display" >/dev/null 2>&1 &
  e2e_xvfb=$!
  for _ in $(seq 100); do
    read -r n <"$e2e_work/display" 2>/dev/null || true
    [ -n "$n" ] && break
    kill -0 "$e2e_xvfb" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
  e2e_display=":$n"
  export DISPLAY="$e2e_display"
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on $e2e_display" >&2
  return 1
}

# e2e_start_program PROGRAM [ARGS...]: the program on the simulated microscope
# (unless CAPTURE_SIMULATED_CAMERAS is set already), with private settings,
# data and runtime folders so a test leaves the user's own alone.
e2e_start_program() {
  mkdir -p "$e2e_work/config" "$e2e_work/data" "$e2e_work/runtime"
  chmod 700 "$e2e_work/runtime"
  QT_QPA_PLATFORM="${E2E_QPA:-xcb}" \
    CAPTURE_SIMULATED_CAMERAS="${CAPTURE_SIMULATED_CAMERAS:-microscope}" \
    XDG_CONFIG_HOME="$e2e_work/config" XDG_DATA_HOME="$e2e_work/data" \
    XDG_RUNTIME_DIR="$e2e_work/runtime" "$@" &
  e2e_app=$!
}

# e2e_start_weston SCALE: weston's desktop shell nested in the Xvfb display, one
# output as large as the display at that scale, with software rendering (its GL
# output reads back as one flat colour under Xvfb). Sets WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR for the program, and e2e_weston_window (its X window).
e2e_start_weston() {
  local scale="${1:-1}" size _
  mkdir -p "$e2e_work/runtime"
  chmod 700 "$e2e_work/runtime"
  size="$(xdpyinfo | awk '/dimensions:/ { print $2 }' | head -n 1)"
  printf '[core]\nidle-time=0\n[shell]\nlocking=false\n[output]\nname=screen0\nscale=%s\n' \
    "$scale" >"$e2e_work/weston.ini"
  XDG_RUNTIME_DIR="$e2e_work/runtime" weston --backend=x11-backend.so --use-pixman \
    --config="$e2e_work/weston.ini" --socket=wayland-e2e --idle-time=0 \
    --width="$(((${size%x*} + scale - 1) / scale))" --height="$(((${size#*x} + scale - 1) / scale))" \
    >"$e2e_work/weston.log" 2>&1 &
  e2e_weston=$!
  export WAYLAND_DISPLAY=wayland-e2e XDG_RUNTIME_DIR="$e2e_work/runtime"
  for _ in $(seq 200); do
    e2e_weston_window="$(xdotool search --class '^Weston Compositor$' 2>/dev/null | head -n 1)" || true
    [ -n "$e2e_weston_window" ] && [ -S "$e2e_work/runtime/wayland-e2e" ] && return 0
    kill -0 "$e2e_weston" 2>/dev/null || break
    sleep 0.1
  done
  echo "weston did not start:" >&2
  tail -n 20 "$e2e_work/weston.log" >&2
  return 1
}

# e2e_alive: the program is still running.
e2e_alive() { [ -n "$e2e_app" ] && kill -0 "$e2e_app" 2>/dev/null; }

# e2e_within TENTHS COMMAND...: waits up to TENTHS tenths of a second for COMMAND to
# succeed; ends the script when the program has ended meanwhile.
e2e_within() {
  local tenths="$1" _
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    e2e_alive || { echo "the program ended early" >&2; exit 1; }
    sleep 0.1
  done
  return 1
}

# e2e_view_open: the measurement view is on screen; sets view to its window.
e2e_view_open() {
  view="$(xdotool search --all --onlyvisible --pid "$e2e_app" --name '^Fm_showStretch$' 2>/dev/null | tail -n 1)" && [ -n "$view" ]
}

# e2e_freeze WINDOW: Capture > Freeze by its keys, repeated until the measurement
# view opens (the live picture may not run yet at the first try); sets view, its
# place as X, Y, WIDTH and HEIGHT, and box as WxH+X+Y. Ends the script when no view
# opens.
e2e_freeze() {
  local _
  view=""
  for _ in $(seq 20); do
    e2e_key "$1" alt+c f
    e2e_within 30 e2e_view_open && break
  done
  [ -n "$view" ] || { echo "Freeze opened no measurement view" >&2; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$view")"
  box="${WIDTH}x${HEIGHT}+${X}+${Y}"
}

# e2e_shot FILE: a screenshot of the whole screen.
e2e_shot() { import -window root "$1" 2>/dev/null; }

# Real input through the X server (xdotool). Without a window manager nothing
# gives focus, so each of these focuses the window first.
# e2e_window [NAME]: the id of the program's visible window whose title matches
# NAME (any of its windows when omitted), waiting up to 20 s for it.
e2e_window() {
  local id="" _
  for _ in $(seq 200); do
    id="$(xdotool search --all --onlyvisible --pid "$e2e_app" ${1:+--name "$1"} 2>/dev/null | tail -n 1)" || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# e2e_key WINDOW KEY...: key presses (xdotool names: space, Return, Escape, g, shift+g),
# typed into the focused window as a keyboard would: a key that closes the window
# (Return, Escape) leaves nothing addressed to a window that is gone.
e2e_key() {
  local win="$1"; shift
  xdotool mousemove --window "$win" 5 5 windowfocus --sync "$win" key --delay 60 "$@"
}

# e2e_click WINDOW X Y [BUTTON]: a click at a point of the window.
e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" windowfocus --sync "$1" click "${4:-1}"
}
