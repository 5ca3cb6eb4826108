#!/usr/bin/env bash
# End-to-end: the demo camera measures true. Runs the program on the simulated
# microscope under a private Xvfb display of the given size and works it as an
# operator would, with real keys and clicks: Freeze, S and the 250X lens, M, a
# click on the micrometer's 0 mark and one on its 50 mark (both found in a
# screenshot of the frozen picture), Enter. The journal line of that measurement
# must read 0.5 mm within one pixel's worth.
# Usage: demo_measurement.sh PROGRAM SCREEN_PROBE WIDTHxHEIGHT
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program="$1"
probe="$2"
size="$3"

e2e_start_xvfb "$size"
e2e_start_program "$program"
journal="$e2e_work/data/capture/measurements.csv"


main="$(e2e_window)"
e2e_freeze "$main"

# Screenshots as X window dumps: several times quicker to take than PNG files.
shot() { xwd -root -silent >"$1"; }

# The frozen picture as it shows on the screen, and the two marks in it.
marks=""
find_in_shot() {
  shot "$e2e_work/view.xwd" && marks="$("$probe" marks "$e2e_work/view.xwd" "$box" 2>/dev/null)"
}
e2e_within 100 find_in_shot || {
  "$probe" marks "$e2e_work/view.xwd" "$box" || true
  echo "no micrometer marks in the measurement view" >&2
  exit 1
}
read -r x0 y0 x50 y50 spacing <<<"$marks"

# S shows the lens panel: where it appeared is where the screen changed.
e2e_key "$view" s
panel=""
panel_shown() {
  shot "$e2e_work/panel.xwd" || return 1
  panel="$("$probe" changed "$e2e_work/view.xwd" "$e2e_work/panel.xwd" 2>/dev/null)" || return 1
  [[ "$panel" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 50 ]
}
e2e_within 50 panel_shown || { echo "S showed no lens panel" >&2; exit 1; }
panel_x=$((BASH_REMATCH[3] - X))
panel_y=$((BASH_REMATCH[4] - Y))
# The 250X radio button (15 x 17) sits at (128, 40) logical pixels inside the lens
# panel; QT_SCALE_FACTOR makes them that many screen pixels each.
read -r radio_x radio_y < <(awk -v r="${QT_SCALE_FACTOR:-1}" -v x="$panel_x" -v y="$panel_y" \
  'BEGIN { printf "%d %d\n", x + (128 + 7) * r, y + (40 + 8) * r }')
e2e_click "$view" "$radio_x" "$radio_y"

# M, then the two marks. The clicks are whole pixels; the second is placed a whole
# number of pixels from the first, rounded from the marks' distance.
read -r px0 py0 dx dy < <(awk -v a="$x0" -v b="$y0" -v c="$x50" -v d="$y50" 'function r(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
  BEGIN { print r(a), r(b), r(c - a), r(d - b) }')
px50=$((px0 + dx))
py50=$((py0 + dy))
e2e_key "$view" m
e2e_click "$view" "$px0" "$py0"
xdotool mousemove --window "$view" $(((px0 + px50) / 2)) $(((py0 + py50) / 2))
e2e_click "$view" "$px50" "$py50"
e2e_key "$view" Return

journal_has_measurement() { grep -q '^measurement,' "$journal" 2>/dev/null; }
e2e_within 100 journal_has_measurement || { echo "no measurement in the journal $journal" >&2; exit 1; }
line="$(grep '^measurement,' "$journal" | tail -n 1)"
echo "journal: $line"
# kind,time,camera,lens,screen,x1,y1,x2,y2,length_px,length_mm,mm_per_px,calibration,file
IFS=, read -r kind time camera lens screen jx1 jy1 jx2 jy2 pixels mm per_pixel source file <<<"$line"
echo "screen $size: marks 0 and 50 at ($x0, $y0) and ($x50, $y50), long marks $spacing px apart;" \
  "clicked ($px0, $py0) and ($px50, $py50): $pixels px = $mm mm with lens $lens ($per_pixel mm/px, $source)"
fail=0
[ "$lens" = "110X" ] || { echo "lens $lens, not the 250X lens (110X)" >&2; fail=1; }
[ "$screen" = "$size" ] || { echo "screen $screen, not $size" >&2; fail=1; }
[ "$jx1,$jy1,$jx2,$jy2" = "$px0,$py0,$px50,$py50" ] ||
  { echo "points $jx1,$jy1 $jx2,$jy2 are not the clicks" >&2; fail=1; }
awk -v mm="$mm" -v p="$per_pixel" 'BEGIN { d = mm - 0.5; if (d < 0) d = -d; exit !(d <= p * 1.0001) }' ||
  { echo "length $mm mm is not 0.5 mm within one pixel ($per_pixel mm)" >&2; fail=1; }
exit "$fail"
