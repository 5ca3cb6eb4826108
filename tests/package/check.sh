#!/usr/bin/env bash
# The Debian package made by scripts/release (or scripts/package): lintian on it, the
# debug symbols package and the .dsc beside it, AppStream, desktop entry and manual
# page checks, the layout, the changelog's history and the operator's guide, then
# install it, run the autopkgtest (debian/tests) on the installed program, and remove
# it leaving only the conffile.
# Usage: tests/package/check.sh [PACKAGE.deb]   (needs root or sudo to install)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
deb="${1:-$(ls "$root"/dist/capture_*.deb "$root"/build-package/capture_*.deb 2>/dev/null | head -n 1)}"
[ -f "$deb" ] || { echo "package check: no package; run scripts/release first" >&2; exit 1; }
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
need=()
for tool in lintian:lintian appstreamcli:appstream desktop-file-validate:desktop-file-utils \
  man:man-db Xvfb:xvfb xdotool:xdotool xprop:x11-utils import:imagemagick; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >/dev/null
fi

work="$(mktemp -d)"
installed=""
finish() {
  if [ -n "$installed" ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq capture >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap finish EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB," \
  "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"

# lintian on the package, its debug symbols package and the source package beside it
# (scripts/package makes none): no errors and no warnings; each tag kept is
# overridden with its reason in debian/capture.lintian-overrides, and the README
# explains the notes (I:) left.
dbgsym="$(dirname "$deb")/$(basename "$deb" | sed 's/^capture_/capture-dbgsym_/')"
dsc="$(dirname "$deb")/$(basename "$deb" | sed 's/_[^_]*\.deb$/.dsc/')"
linted=("$deb")
[ -f "$dbgsym" ] && linted+=("$dbgsym")
[ -f "$dsc" ] && linted+=("$dsc")
if lintian --fail-on error,warning --info "${linted[@]}" >"$work/lintian" 2>&1; then
  pass "lintian on ${#linted[@]} file(s): $(grep -c '^[EWIP]:' "$work/lintian" || true) notes, none an error or warning"
  grep '^[IP]:' "$work/lintian" | sed 's/^/  /' | cut -c1-160 || true
else
  cat "$work/lintian" >&2
  fail "lintian"
fi
[ -f "$dsc" ] || echo "(no source package beside $(basename "$deb"))"

# The files inside, as the package holds them.
tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
dpkg-deb -e "$deb" "$work/control"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml >"$work/as" 2>&1 &&
  pass "appstreamcli validate" || { cat "$work/as" >&2; fail "appstreamcli validate"; }
desktop-file-validate "$tree"/usr/share/applications/*.desktop >"$work/dfv" 2>&1 &&
  ! grep -qE '^[^:]+: (error|warning|hint):' "$work/dfv" && pass "desktop-file-validate" ||
  { cat "$work/dfv" >&2; fail "desktop-file-validate"; }
if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$tree/usr/share/man/man1/capture.1.gz" \
  >"$work/man" 2>"$work/man.err" && [ ! -s "$work/man.err" ] && grep -q 'MEASUREMENT VIEW' "$work/man"; then
  pass "man page renders"
else
  cat "$work/man.err" >&2
  fail "man page"
fi
for topic in OPTIONS 'EXIT STATUS' --version 'MEASUREMENT JOURNAL' measurements.csv XDG_DATA_HOME \
  scale250 scale110 110X 200X; do
  grep -q -- "$topic" "$work/man" || fail "the man page does not mention $topic"
done

expect_link() { # PATH TARGET
  [ "$(readlink "$tree$1")" = "$2" ] && pass "$1 -> $2" || fail "$1 is not a link to $2"
}
expect_link /usr/bin/capture ../lib/capture/capture
expect_link /usr/lib/capture/set.ini /etc/capture/set.ini
grep -qx /etc/capture/set.ini "$work/control/conffiles" && pass "conffile /etc/capture/set.ini" ||
  fail "/etc/capture/set.ini is not a conffile"
file -L "$tree/usr/lib/capture/capture" | grep -q ', stripped' && pass "binary stripped" ||
  fail "binary not stripped"
for icon in scalable/apps/org.vorn.capture.svg 48x48/apps/org.vorn.capture.png \
  256x256/apps/org.vorn.capture.png; do
  [ -f "$tree/usr/share/icons/hicolor/$icon" ] || fail "icon $icon missing"
done
recommends="$(dpkg-deb -f "$deb" Recommends)"
[[ "$recommends" == *qt6-wayland* && "$recommends" == *fonts-liberation2* ]] &&
  pass "Recommends: $recommends" || fail "Recommends is '$recommends'"
depends="$(dpkg-deb -f "$deb" Depends)"
# libjpeg62-turbo on Debian, libjpeg-turbo8 on Ubuntu.
[[ "$depends" == *libqt6widgets6* && "$depends" == *libjpeg*turbo* ]] &&
  pass "Depends from shlibdeps: $depends" || fail "Depends is '$depends'"

# The debug symbols package beside it holds the debug information of exactly this
# binary (by its build id), and the binary names it.
buildid="$(readelf -n "$tree/usr/lib/capture/capture" | awk '/Build ID:/ { print $3 }')"
if [ -f "$dbgsym" ] && [ -n "$buildid" ]; then
  dpkg-deb -x "$dbgsym" "$work/dbgsym"
  debug="$work/dbgsym/usr/lib/debug/.build-id/${buildid:0:2}/${buildid:2}.debug"
  [ -f "$debug" ] && readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' &&
    readelf -S "$tree/usr/lib/capture/capture" | grep -q '\.gnu_debuglink' &&
    pass "debug symbols in $(basename "$dbgsym") for build id $buildid" ||
    fail "$(basename "$dbgsym") has no debug information for build id $buildid"
else
  fail "no debug symbols package beside $(basename "$deb") or no build id"
fi
ar t "$deb" | grep -qx 'data.tar.xz' && pass "data compressed with xz" ||
  fail "data not compressed with xz: $(ar t "$deb" | tr '\n' ' ')"

# Installed-Size as dpkg counts it: a KiB for each started KiB of a file, one for each
# other entry; dpkg-gencontrol also counts the package's top folder and the control
# folder with its conffiles list, a few KiB more.
counted="$(find "$tree" -printf '%y %s\n' |
  awk '$1 == "f" { n += int(($2 + 1023) / 1024); next } { n += 1 } END { print n }')"
size="$(dpkg-deb -f "$deb" Installed-Size)"
[ "$size" -ge "$counted" ] && [ "$size" -le $((counted + 4)) ] && pass "Installed-Size $size KiB" ||
  fail "Installed-Size $size KiB, the files take $counted"

# The Debian changelog keeps every version's entry; copyright in DEP-5.
doc="$tree/usr/share/doc/capture"
entries="$(zcat "$doc/changelog.Debian.gz" | grep -c '^capture (' || true)"
[ "$entries" -ge "$(grep -c '^capture (' "$root/debian/changelog")" ] &&
  pass "changelog.Debian.gz with $entries entries" || fail "changelog.Debian.gz has $entries entries"
head -n 1 "$doc/copyright" | grep -q '^Format: .*copyright-format/1.0' && pass "copyright in DEP-5" ||
  fail "copyright not in DEP-5"

# The operator's guide with its pictures, named by the manual page and the AppStream
# metadata.
guide=/usr/share/doc/capture/operators-guide.html
if [ -f "$tree$guide" ] && grep -q 'id="the-measurement-view"' "$tree$guide"; then
  missing=""
  for picture in $(grep -o 'src="[^"]*"' "$tree$guide" | sed 's/^src="//; s/"$//'); do
    [ -f "$doc/$picture" ] || missing="$missing $picture"
  done
  [ -z "$missing" ] && pass "operator's guide $guide with $(grep -c '<img' "$tree$guide") pictures" ||
    fail "pictures of the guide missing:$missing"
else
  fail "no operator's guide $guide"
fi
grep -q "$guide" "$work/man" && pass "the man page names the guide" || fail "the man page does not name $guide"
# AppStream takes only web addresses for links: its description names the file.
tr -s ' \n' '  ' <"$tree"/usr/share/metainfo/org.vorn.capture.metainfo.xml | grep -qF "installed as $guide." &&
  pass "the AppStream metadata names the guide" || fail "the AppStream metadata does not name $guide"

# Install. Recommends are left out: the check runs on X11 with the fonts it has.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
  >"$work/install" 2>&1 || { cat "$work/install" >&2; fail "install"; exit 1; }
installed=yes
pass "installed"

# The autopkgtest, as autopkgtest runs it (from the source folder, the package
# installed): --version, --help and a wrong option, then the live picture; and the
# set.ini the program read.
start=$(date +%s.%N)
if (cd "$root" && QT_LOGGING_RULES="capture.app.info=true" AUTOPKGTEST_TMP="$work" \
  debian/tests/installed-program) >"$work/run" 2>&1; then
  pass "autopkgtest installed-program: $(grep '^ok: capture ' "$work/run" | cut -c5-)," \
    "$(grep '^live picture after' "$work/run") ($(awk -v s="$start" -v e="$(date +%s.%N)" \
    'BEGIN { printf "%.1f s", e - s }'))"
else
  cat "$work/run" >&2
  fail "autopkgtest installed-program"
fi
grep -q '^capture.app: read set.ini /usr/lib/capture/set.ini = /etc/capture/set.ini$' "$work/run" &&
  pass "set.ini read from /etc/capture" ||
  { grep 'capture.app' "$work/run" >&2; fail "set.ini was not read from /etc/capture"; }
grep -q '^capture.app: camera .*vid_055f&pid_c211' "$work/run" && grep -q '^capture.app: mode 640 x 480' "$work/run" &&
  pass "start-up log names the camera and its mode" || fail "start-up log without camera or mode"

# Window class, desktop file name and icon, as a desktop shell reads them.
(
  source "$root/tests/e2e/lib.sh"
  e2e_start_xvfb 1280x800
  e2e_start_program /usr/bin/capture 2>/dev/null
  win="$(e2e_window)" || { echo "no window" >&2; exit 1; }
  xprop -id "$win" WM_CLASS _NET_WM_ICON _KDE_NET_WM_DESKTOP_FILE >"$work/xprop" 2>&1 || true
  kill "$e2e_app" 2>/dev/null || true
) || true
grep -q 'WM_CLASS(STRING) = "capture", "capture"' "$work/xprop" && pass "window class capture" ||
  fail "window class: $(grep WM_CLASS "$work/xprop" || echo none)"
grep -q '_NET_WM_ICON(CARDINAL) =' "$work/xprop" && pass "window icon set" || fail "no window icon"

# Remove: nothing may stay but the conffile, which a purge then takes too.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/paths"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq capture >/dev/null 2>&1 ||
  fail "remove"
left=()
while read -r path; do
  case "$path" in
    */) ;; # folders are shared with other packages; the package's own are checked below
    /etc/capture/set.ini) [ -f "$path" ] || fail "remove took the conffile too" ;;
    *) { [ -e "$path" ] || [ -L "$path" ]; } && left+=("$path") ;;
  esac
done <"$work/paths"
for dir in /usr/lib/capture /usr/share/doc/capture; do
  [ -e "$dir" ] && left+=("$dir")
done
[ ${#left[@]} -eq 0 ] && pass "removed; only /etc/capture/set.ini is left" ||
  fail "left after remove: ${left[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq capture >/dev/null 2>&1 ||
  fail "purge"
installed=""
[ ! -e /etc/capture ] && pass "purged; /etc/capture gone" || fail "/etc/capture left after purge"

if [ "$failures" -eq 0 ]; then
  echo "package check: passed"
else
  echo "package check: $failures failure(s)" >&2
  exit 1
fi
