#!/usr/bin/env bash
# End-to-end: several measurements on one picture, the scale bar and the calibrated
# TIFFs, worked with real keys and clicks on the simulated micrometer at 1024x768.
# Freeze, the 250X lens, the 0-50, 0-100 and 20-30 marks, Backspace (the third goes),
# the 0-20 marks, B, Enter. The journal and the saved Measure Result's JPEG comment
# must hold the three lengths by number; the bar drawn on the screen must be as long
# as its label says at the lens's scale; a TIFF of each variant must state its own
# pixel size, read back with tifffile, and with imagej given, opened in ImageJ too
# (the Debian package's ij.jar, under the same display): ImageJ's pixel width,
# height and unit must be what the program meant. Without ImageJ installed that
# run ends with 77 (skipped).
# Usage: several_measurements.sh PROGRAM SCREEN_PROBE TIFF_FACTS [imagej]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program="$1"
probe="$2"
facts="$3"
imagej="${4:-}"
size=1024x768
ij_jar="${IMAGEJ_JAR:-/usr/share/java/ij.jar}"
if [ -n "$imagej" ] && ! { [ -r "$ij_jar" ] && command -v java >/dev/null; }; then
  echo "several measurements: ImageJ ($ij_jar) or java is not installed: skipped"
  exit 77
fi

fail() {
  echo "several measurements: $*" >&2
  exit 1
}
windows() { xdotool search --all --onlyvisible --pid "$e2e_app" "$@" 2>/dev/null; }
view_closed() { ! windows --name '^Fm_showStretch$' >/dev/null; }
shot() { xwd -root -silent >"$1"; }
# The bar is read with the program's fonts, as the program draws it on this display.
probe() { QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$e2e_work/runtime" "$probe" "$@"; }

e2e_start_xvfb "$size"
e2e_start_program "$program"
journal="$e2e_work/data/capture/measurements.csv"
main="$(e2e_window)"

e2e_freeze "$main"

# The eleven long marks (0, 10, ... 100) in a screenshot of the frozen picture.
marks=""
find_marks() { shot "$e2e_work/view.xwd" && marks="$(probe long "$e2e_work/view.xwd" "$box" 2>/dev/null)"; }
e2e_within 100 find_marks || {
  probe long "$e2e_work/view.xwd" "$box" || true
  fail "no whole micrometer in the measurement view"
}
read -r -a mark <<<"$marks"

# S, the 250X button (at 128 + 7, 40 + 8 in the lens panel, found where the screen
# changed), S again to put the panel away.
e2e_key "$view" s
panel=""
panel_shown() {
  shot "$e2e_work/panel.xwd" || return 1
  panel="$(probe changed "$e2e_work/view.xwd" "$e2e_work/panel.xwd" 2>/dev/null)" || return 1
  [[ "$panel" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -gt 50 ]
}
e2e_within 50 panel_shown || fail "S showed no lens panel"
e2e_click "$view" $((BASH_REMATCH[3] - X + 128 + 7)) $((BASH_REMATCH[4] - Y + 40 + 8))
e2e_key "$view" s

# measure FROM TO: M and clicks on the long marks FROM x 10 and TO x 10, whole pixels,
# the second a whole number of pixels from the first, rounded from the marks' distance.
clicks=()
measure() {
  local px0 py0 px py
  read -r px0 py0 px py < <(awk -v a="${mark[$((2 * $1))]}" -v b="${mark[$((2 * $1 + 1))]}" \
    -v c="${mark[$((2 * $2))]}" -v d="${mark[$((2 * $2 + 1))]}" \
    'function r(v) { return v < 0 ? -int(-v + 0.5) : int(v + 0.5) }
     BEGIN { print r(a), r(b), r(a) + r(c - a), r(b) + r(d - b) }')
  e2e_key "$view" m
  e2e_click "$view" "$px0" "$py0"
  xdotool mousemove --window "$view" $(((px0 + px) / 2)) $(((py0 + py) / 2))
  e2e_click "$view" "$px" "$py"
  clicks+=("$px0,$py0,$px,$py")
}
measure 0 5
measure 0 10
measure 2 3
e2e_key "$view" BackSpace
unset 'clicks[2]'
clicks=("${clicks[@]}")
measure 0 2

# B: the scale bar in the top right corner, read from the screen.
e2e_key "$view" b
bar=""
bar_shown() { shot "$e2e_work/bar.xwd" && bar="$(probe bar "$e2e_work/bar.xwd" "$box" 2>/dev/null)"; }
e2e_within 50 bar_shown || { probe bar "$e2e_work/bar.xwd" "$box" || true; fail "B showed no scale bar"; }
read -r bar_px bar_value bar_unit bar_mismatch <<<"$bar"

e2e_key "$view" Return
measurements() { grep -c '^measurement,' "$journal" 2>/dev/null || true; }
three_kept() { [ "$(measurements)" -ge 3 ] && view_closed; }
e2e_within 100 three_kept || fail "Enter kept $(measurements) measurements in the journal, not 3"
[ "$(measurements)" -eq 3 ] || fail "the journal holds $(measurements) measurements, not 3"

status=0
wants=(0.5 1.0 0.2)
n=0
mm_per_px=""
# kind,time,camera,lens,screen,x1,y1,x2,y2,length_px,length_mm,mm_per_px,calibration,file,measurement
while IFS=, read -r _ _ _ lens screen x1 y1 x2 y2 pixels mm per_pixel _ _ number; do
  want="${wants[$n]}"
  echo "journal $number: $pixels px = $mm mm with $lens ($per_pixel mm/px) on $screen; want $want"
  [ "$number" = "$((n + 1))" ] || { echo "line $((n + 1)) is numbered '$number'" >&2; status=1; }
  [ "$lens" = "110X" ] || { echo "lens $lens, not the 250X lens (110X)" >&2; status=1; }
  [ "$screen" = "$size" ] || { echo "screen $screen, not $size" >&2; status=1; }
  [ "$x1,$y1,$x2,$y2" = "${clicks[$n]}" ] || { echo "points $x1,$y1 $x2,$y2 are not the clicks ${clicks[$n]}" >&2; status=1; }
  awk -v mm="$mm" -v w="$want" 'BEGIN { d = mm - w; if (d < 0) d = -d; exit !(d <= 0.002) }' ||
    { echo "length $mm mm is not $want mm within 0.002" >&2; status=1; }
  mm_per_px="$per_pixel"
  n=$((n + 1))
done < <(grep '^measurement,' "$journal")

# The bar's length is the round length (1, 2 or 5 x 10^n mm) that is the largest at
# most a fifth of the view's width; drawn, it spans that length at the lens's scale.
read -r rule_label rule_px < <(awk -v p="$mm_per_px" -v w="${size%x*}" 'BEGIN {
  most = p * w / 5 * (1 + 1e-12); l = log(most) / log(10); f = int(l); if (f > l) f--
  d = 10 ^ f; v = d; if (5 * d <= most) v = 5 * d; else if (2 * d <= most) v = 2 * d
  printf "%.*f %.3f\n", f < 0 ? -f : 0, v, v / p }')
echo "scale bar: drawn $bar_px px, label \"$bar_value $bar_unit\" (read with a mean difference of" \
  "$bar_mismatch); the rule gives \"$rule_label mm\", $rule_px px at $mm_per_px mm/px"
[ "$bar_value $bar_unit" = "$rule_label mm" ] ||
  { echo "the bar's label \"$bar_value $bar_unit\" is not \"$rule_label mm\"" >&2; status=1; }
awk -v m="$bar_mismatch" 'BEGIN { exit !(m <= 1) }' ||
  { echo "the bar's label is unlike every round length (difference $bar_mismatch)" >&2; status=1; }
awk -v d="$bar_px" -v v="$bar_value" -v p="$mm_per_px" 'BEGIN { e = d - v / p; if (e < 0) e = -e; exit !(e <= 1) }' ||
  { echo "the bar is $bar_px px, not $bar_value mm at $mm_per_px mm/px within 1 px" >&2; status=1; }

# save KEY FILE VARIANT: File > Save to ... (Alt+F, KEY), the name typed into the
# dialog and the variant (1 as grabbed, 2 max. size, 3 Measure Result) chosen in its
# file type list, Return.
save() {
  local key="$1" file="$2" variant="$3" dialog="" _
  dialog_open() { dialog="$(windows | grep -vx "$main" | tail -n 1)" && [ -n "$dialog" ]; }
  e2e_key "$main" alt+f "$key"
  e2e_within 100 dialog_open || fail "Alt+F, $key opened no save dialog"
  xdotool mousemove --window "$dialog" 5 5 windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 10 "$file"
  choose_variant "$variant"
  xdotool key Return
  file_saved() { [ -s "$file" ] && ! dialog_open; }
  e2e_within 100 file_saved || fail "Alt+F, $key wrote no $file"
}
# The file type list is the next stop after the name; Home, then Down to the variant.
choose_variant() {
  local keys=(Tab Home) _
  for _ in $(seq 2 "$1"); do keys+=(Down); done
  xdotool key --delay 60 "${keys[@]}"
}

# The Measure Result as JPEG: its comment lists every length by number.
result_jpg="$e2e_work/result.jpg"
save j "$result_jpg" 3
comment="$(rdjpgcom "$result_jpg")"
echo "JPEG comment: $comment"
lengths="$(sed -n 's/.*; lengths \([^;]*\);.*/\1/p' <<<"$comment")"
[ -n "$lengths" ] || { echo "the comment lists no lengths" >&2; status=1; }
n=0
while read -r number mm unit _; do
  want="${wants[$n]}"
  [ "$number" = "$((n + 1)):" ] && [ "$unit" = mm ] ||
    { echo "length $((n + 1)) of the comment is '$number $mm $unit'" >&2; status=1; }
  awk -v mm="$mm" -v w="$want" 'BEGIN { d = mm - w; if (d < 0) d = -d; exit !(d <= 0.002) }' ||
    { echo "length $((n + 1)) of the comment is $mm mm, not $want mm within 0.002" >&2; status=1; }
  n=$((n + 1))
done < <(sed 's/, /\n/g' <<<"$lengths")
[ "$n" -eq 3 ] || { echo "the comment lists $n lengths, not 3" >&2; status=1; }
grep -q "^picture,.*,$result_jpg," "$journal" ||
  { echo "the journal has no picture line for $result_jpg" >&2; status=1; }

# A TIFF of each variant states the size of its own pixels: the view's scale times
# the view's height over the picture's height.
view_height="${size#*x}"
for variant in 1 2 3; do
  tiff="$e2e_work/variant$variant.tif"
  save t "$tiff" "$variant"
  read -r width height per_px unit described < <(/usr/bin/python3 "$facts" "$tiff" 0 0 |
    /usr/bin/python3 -c 'import json, sys
f = json.load(sys.stdin)
per_unit = {1: 1.0, 2: 25.4, 3: 10.0}.get(f["resunit"], 0) if f["imagej_unit"] == "mm" and f["resunit"] != 1 else 1.0
print(f["width"], f["height"], per_unit / f["xres"] if f["xres"] else 0, f["imagej_unit"],
      "yes" if "lengths 1:" in (f["description"] or "") else "no")') || true
  want_px="$(awk -v s="$mm_per_px" -v v="$view_height" -v h="$height" 'BEGIN { printf "%.10g", s * v / h }')"
  echo "TIFF variant $variant: ${width}x$height, $per_px $unit a pixel (want $want_px); lengths in its text: $described"
  awk -v a="$per_px" -v b="$want_px" 'BEGIN { d = a / b - 1; if (d < 0) d = -d; exit !(d <= 1e-6) }' ||
    { echo "the TIFF of variant $variant states $per_px $unit a pixel, not $want_px mm" >&2; status=1; }
  [ "$unit" = mm ] || { echo "the TIFF of variant $variant names the unit '$unit', not mm" >&2; status=1; }
  if [ -n "$imagej" ]; then
    # ImageJ keeps its preferences in the home folder: a private one.
    ij="$(HOME="$e2e_work" java -Duser.home="$e2e_work" -jar "$ij_jar" \
      -batch "$(dirname "$0")/pixel_size.ijm" "$tiff" 2>&1)" || true
    read -r ij_width ij_height ij_unit ij_pw ij_ph ij_version _ <<<"$(tail -n 1 <<<"$ij") - - - - - -"
    echo "ImageJ $ij_version, variant $variant: ${ij_width}x$ij_height, pixel $ij_pw x $ij_ph $ij_unit"
    [ "${ij_width}x$ij_height" = "${width}x$height" ] && [ "$ij_unit" = mm ] &&
      awk -v a="$ij_pw" -v b="$ij_ph" -v w="$want_px" 'BEGIN { d = a / w - 1; e = b / w - 1
        if (d < 0) d = -d; if (e < 0) e = -e; exit !(d <= 1e-6 && e <= 1e-6) }' ||
      { echo "ImageJ opens variant $variant uncalibrated or at another size (want $want_px mm): $ij" >&2; status=1; }
  fi
  case "$variant" in
  1) [ "${width}x$height" = 640x480 ] || { echo "the frame as grabbed is ${width}x$height" >&2; status=1; } ;;
  2) [ "${width}x$height" = "$size" ] && [ "$described" = no ] ||
      { echo "the Max. size TIFF is ${width}x$height, lengths in its text: $described" >&2; status=1; } ;;
  3) [ "${width}x$height" = "$size" ] && [ "$described" = yes ] ||
      { echo "the Measure Result TIFF is ${width}x$height, lengths in its text: $described" >&2; status=1; } ;;
  esac
done

# The Measure Result carries the bar as shown (lossless in the TIFF).
convert "$e2e_work/variant3.tif" "$e2e_work/variant3.png"
read -r kept_px kept_value kept_unit _ < <(probe bar "$e2e_work/variant3.png") ||
  { echo "no scale bar in the Measure Result" >&2; status=1; }
[ "${kept_px:-} ${kept_value:-} ${kept_unit:-}" = "$bar_px $bar_value $bar_unit" ] ||
  { echo "the Measure Result's bar is '${kept_px:-} ${kept_value:-} ${kept_unit:-}', not the one shown" >&2; status=1; }
[ "$status" -eq 0 ] && echo "several measurements end to end: ok"
exit "$status"
