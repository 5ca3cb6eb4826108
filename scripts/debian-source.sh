# shellcheck shell=bash
# Shared by scripts/release and scripts/package (source it): installs what building
# the Debian package needs, and writes a development entry on top of debian/changelog.

# deb_install_tools [PACKAGE...]: dpkg-dev and debhelper, the package's Build-Depends
# as debian/control lists them (apt-get build-dep on the source folder), and any
# other package named. Quiet when everything is there.
deb_install_tools() {
  local sudo="" need=() p
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  for p in dpkg-dev debhelper xz-utils "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ] || ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
    $sudo apt-get update -qq
    [ ${#need[@]} -eq 0 ] || $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get build-dep -y -qq --no-install-recommends ./ >/dev/null
  fi
}

# deb_dev_entry CHANGELOG VERSION TEXT EPOCH: puts an entry for VERSION (Debian's) dated EPOCH
# on top of CHANGELOG, by the maintainer of its latest entry, saying TEXT.
deb_dev_entry() {
  local file="$1" maint date
  maint="$(dpkg-parsechangelog -l "$file" -SMaintainer)"
  date="$(LC_ALL=C TZ=UTC date -R -d "@$4")"
  {
    printf 'capture (%s) unstable; urgency=medium\n\n  * %s\n\n -- %s  %s\n\n' \
      "$2" "$3" "$maint" "$date"
    cat "$file"
  } >"$file.new"
  mv "$file.new" "$file"
}
