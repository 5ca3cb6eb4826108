#!/usr/bin/env bash
# The release as CI makes it: scripts/release --check signed with a throwaway key made
# here, the signature and the checksums verified, then tests/package/check.sh on the
# package in dist/ (lintian on the .dsc, the package and its debug symbols, the
# autopkgtest on the installed program). One double build serves all of it.
# Usage: tests/package/release.sh   (from a clean tree; needs root or sudo)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
command -v gpg >/dev/null || {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gnupg >/dev/null
}

GNUPGHOME="$(mktemp -d)"
export GNUPGHOME
finish() {
  gpgconf --kill gpg-agent 2>/dev/null || true
  rm -rf "$GNUPGHOME"
}
trap finish EXIT
gpg --batch --quiet --passphrase '' --quick-gen-key 'Capture release test <release-test@invalid>' \
  ed25519 sign 1d 2>/dev/null
key="$(gpg --batch --list-secret-keys --with-colons 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')"

bash scripts/release --check --sign "$key"
(cd dist && gpg --batch --quiet --verify SHA256SUMS.asc SHA256SUMS 2>/dev/null &&
  sha256sum --quiet -c SHA256SUMS) || {
  echo "release check: the signature or the checksums in dist/ do not verify" >&2
  exit 1
}
echo "ok: dist/SHA256SUMS.asc verifies with the throwaway key $key, and every checksum"
bash tests/package/check.sh "$(ls "$root"/dist/capture_*.deb)"
