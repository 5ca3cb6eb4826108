#!/usr/bin/env bash
# Builds the real-kernel tests' initramfs: a static busybox, the modules of the
# fake USB camera's path (dummy_hcd, gadgetfs, uvcvideo) and of the 9p root share,
# with their dependencies and a modules.dep of their own, and the init script.
# Usage: initramfs.sh KPKG KVER INIT OUT.cpio.gz   (KPKG: the unpacked kernel package)
set -euo pipefail
kpkg="$1" kver="$2" init="$3" out="$4"
# libcomposite and usb_f_ss_lb: a loopback gadget that holds the first
# controller's port while the camera plugs into the second one
mods="dummy_hcd gadgetfs uvcvideo virtio_pci 9pnet_virtio 9p libcomposite usb_f_ss_lb"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,newroot} "$root/lib/modules/$kver"
cp /bin/busybox "$root/bin/busybox"
[ -f "$kpkg/lib/modules/$kver/modules.dep" ] || depmod -b "$kpkg" "$kver"
for m in $mods; do modprobe -d "$kpkg" -S "$kver" --show-depends "$m"; done |
  awk '$1 == "insmod" { print $2 }' | sort -u | while read -r f; do
    rel="${f#*/lib/modules/$kver/}"
    mkdir -p "$root/lib/modules/$kver/$(dirname "$rel")"
    cp "$f" "$root/lib/modules/$kver/$rel"
  done
cp "$kpkg/lib/modules/$kver"/modules.{builtin,builtin.modinfo,order} "$root/lib/modules/$kver/"
depmod -b "$root" "$kver"
cp "$init" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$out.tmp"
mv "$out.tmp" "$out"
