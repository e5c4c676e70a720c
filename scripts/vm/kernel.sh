#!/usr/bin/env bash
# kernel.sh CACHE: makes sure CACHE/<version>/ holds vmlinux (the uncompressed kernel, booted
# through its PVH entry) and the modules hid.ko, uhid.ko and hid-generic.ko of the Debian kernel
# that linux-image-amd64 depends on, downloading the package once (apt-get download, no install).
# Prints the directory. Works offline when a kernel is already cached.
set -euo pipefail
cache=$1
mkdir -p "$cache"

pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n1 || true)
if [ -z "$pkg" ]; then
  # No package lists yet: fetch them once; without network, take what the cache has.
  if ! { apt-get update -qq >/dev/null 2>&1 || { [ "$(id -u)" -ne 0 ] && sudo apt-get update -qq >/dev/null 2>&1; }; }; then
    :
  fi
  pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n1 || true)
fi
if [ -z "$pkg" ]; then
  dir=$(ls -d "$cache"/linux-image-*/ 2>/dev/null | tail -n1 || true)
  [ -n "$dir" ] && [ -f "$dir/vmlinux" ] && { echo "${dir%/}"; exit 0; }
  echo "kernel.sh: cannot find the Debian kernel package (apt-cache depends linux-image-amd64)" >&2
  exit 1
fi

dir=$cache/$pkg
if [ -f "$dir/vmlinux" ] && [ -f "$dir/ok" ]; then echo "$dir"; exit 0; fi
# One download at a time when several test runs share the cache.
exec 9> "$cache/.lock"
flock 9
if [ -f "$dir/vmlinux" ] && [ -f "$dir/ok" ]; then echo "$dir"; exit 0; fi
rm -rf "$dir" && mkdir -p "$dir/dl"
if ! ( cd "$dir/dl" && apt-get download "$pkg" >/dev/null 2>&1 ); then
  # Stale package lists name a version the archive no longer has: refresh them once and ask again
  # which kernel linux-image-amd64 depends on.
  apt-get update -qq >/dev/null 2>&1 || true
  pkg2=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n1 || true)
  if [ -n "$pkg2" ] && [ "$pkg2" != "$pkg" ]; then
    rm -rf "$dir"; pkg=$pkg2; dir=$cache/$pkg
    if [ -f "$dir/vmlinux" ] && [ -f "$dir/ok" ]; then echo "$dir"; exit 0; fi
    rm -rf "$dir" && mkdir -p "$dir/dl"
  fi
  ( cd "$dir/dl" && apt-get download "$pkg" >/dev/null 2>&1 ) || {
    old=$(ls -d "$cache"/linux-image-*/ 2>/dev/null | grep -v "/$pkg/" | tail -n1 || true)
    if [ -n "$old" ] && [ -f "$old/vmlinux" ] && [ -f "$old/ok" ]; then
      rm -rf "$dir"; echo "${old%/}"; exit 0
    fi
    echo "kernel.sh: apt-get download $pkg failed" >&2; exit 1; }
fi
deb=$(ls "$dir"/dl/*.deb)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dir/dl" --wildcards './boot/vmlinuz-*' \
  '*/kernel/drivers/hid/hid.ko*' '*/kernel/drivers/hid/uhid.ko*' '*/kernel/drivers/hid/hid-generic.ko*'
mkdir -p "$dir/modules"
for m in hid uhid hid-generic; do
  f=$(find "$dir/dl" -name "$m.ko*" | head -n1)
  case "$f" in
    *.ko.xz) xz -dc "$f" > "$dir/modules/$m.ko" ;;
    *.ko) cp "$f" "$dir/modules/$m.ko" ;;
    *) echo "kernel.sh: $m.ko missing in $pkg" >&2; exit 1 ;;
  esac
done

# bzImage: setup sectors at 0x1f1, payload offset and length at 0x248/0x24c (from the start of
# the protected-mode part); the payload of Debian's kernels is xz.
img=$(ls "$dir"/dl/boot/vmlinuz-*)
u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
setup=$(u8 "$img" $((0x1f1))); [ "$setup" -eq 0 ] && setup=4
off=$(( (setup + 1) * 512 + $(u32 "$img" $((0x248))) ))
len=$(u32 "$img" $((0x24c)))
tail -c +$((off + 1)) "$img" | head -c "$len" | xz -dc > "$dir/vmlinux.tmp" 2>/dev/null || true
if [ "$(head -c 4 "$dir/vmlinux.tmp" | od -An -tx1 | tr -d ' ')" != "7f454c46" ]; then
  echo "kernel.sh: cannot unpack the kernel image of $pkg" >&2; exit 1
fi
mv "$dir/vmlinux.tmp" "$dir/vmlinux"
rm -rf "$dir/dl"
touch "$dir/ok"
echo "$dir"
