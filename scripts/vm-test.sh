#!/usr/bin/env bash
# vm-test.sh [--self-check] [--build DIR] [--rounds FILE]
#
# End-to-end test of the hidraw backend against a real Linux HID stack. Each round of FILE
# (default scripts/vm/rounds.txt) names an emulator description and varnelctl commands:
# varnel-uhid puts the emulated devices in front of the kernel through /dev/uhid, varnelctl runs
# the commands once on the kernel's hidraw nodes and once on the emulator
# (scripts/vm/run-checks.sh), and the outputs and traces must agree (scripts/vm/compare.sh);
# hot-plug is checked with `varnelctl hid watch`.
#
# Where this machine has a usable /dev/uhid the test runs here. Otherwise it boots the Debian
# kernel in QEMU (TCG; KVM only when the CPU shows vmx/svm and /dev/kvm opens) with an initramfs
# of busybox-static, the hid, uhid and hid-generic modules, the two programs with their shared
# libraries and the dynamic loader (Debian ships no static libudev), the application folder and
# the description; the results come back over the serial console. The kernel package and the
# unpacked kernel are cached in ${XDG_CACHE_HOME:-~/.cache}/varnel-vm.
#
# --self-check also runs the first two commands of the last round again with a deliberately
# broken firmware answer (varnel-uhid --break-answer 1) and fails unless that round is caught. VARNEL_VM_KEEP=1 keeps
# the results.
# Exit 0 when the checks pass (or "vm-test: skipped: <reason>" where QEMU cannot run at all).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
rounds=scripts/vm/rounds.txt
selfcheck=0
while [ $# -gt 0 ]; do
  case "$1" in
    --self-check) selfcheck=1 ;;
    --build) build=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    *) echo "usage: vm-test.sh [--self-check] [--build DIR] [--rounds FILE]" >&2; exit 2 ;;
  esac
  shift
done
start=$(date +%s.%N)
elapsed() { awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }'; }
for f in "$build/varnelctl" "$build/varnel-uhid" "$build/app" "$rounds"; do
  [ -e "$f" ] || { echo "vm-test: $f missing (build first: bash scripts/build.sh release)" >&2; exit 1; }
done
build=$(cd "$build" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/varnel-vm.XXXXXX")
trap '[ -n "${VARNEL_VM_KEEP:-}" ] || rm -rf "$tmp"' EXIT

# The rounds as folders $tmp/rounds/NN-NAME/ with desc.json, commands and, for the broken
# round, break (the answer to spoil).
mkdir -p "$tmp/rounds"
n=0; last=
while IFS= read -r line; do
  case "$line" in
    '#'*|'') ;;
    round\ *)
      set -- $line
      n=$((n + 1)); last=$tmp/rounds/$(printf %02d "$n")-$2
      mkdir -p "$last"
      [ -f "$3" ] || { echo "vm-test: $rounds: no description $3" >&2; exit 1; }
      cp "$3" "$last/desc.json"; : > "$last/commands"
      # A fourth word names the model folder the round's commands run with (default: the
      # application folder, the 24G model).
      if [ -n "${4:-}" ]; then
        [ -d "$build/models/$4" ] || { echo "vm-test: $rounds: no model folder $build/models/$4" >&2; exit 1; }
        cp -r "$build/models/$4" "$last/app"
      fi ;;
    *) [ -n "$last" ] || { echo "vm-test: $rounds: a command before the first round" >&2; exit 1; }
       echo "$line" >> "$last/commands" ;;
  esac
done < "$rounds"
[ -n "$last" ] || { echo "vm-test: $rounds has no round" >&2; exit 1; }
if [ "$selfcheck" = 1 ]; then
  broken=$tmp/rounds/$(printf %02d $((n + 1)))-broken-$(basename "$last" | cut -d- -f2-)
  mkdir -p "$broken" && cp "$last/desc.json" "$broken/" && echo 1 > "$broken/break"
  head -n 2 "$last/commands" > "$broken/commands"
fi

# Checks the results of each round: broken ones must fail, the others pass.
judge() {
  local rc=0 r name
  for r in "$tmp"/rounds/*/; do
    name=$(basename "$r")
    if [ -f "$r/break" ]; then
      echo "vm-test: self-check: round $name with a broken firmware answer must differ"
      if bash scripts/vm/compare.sh "$tmp/out/$name" > "$tmp/broken.txt"; then
        echo "vm-test: self-check FAILED: the broken answer went unnoticed"; rc=1
      else
        grep -m3 '^compare:' "$tmp/broken.txt" | sed 's/^/vm-test:   caught: /'
      fi
    else
      echo "vm-test: round $name: comparing hidraw with the emulator"
      bash scripts/vm/compare.sh "$tmp/out/$name" || rc=1
    fi
  done
  if [ $rc = 0 ]; then echo "vm-test: passed in $(elapsed) s"; else
    echo "vm-test: FAILED (results kept in $tmp/out)"; trap - EXIT; fi
  return $rc
}

# ---- A machine with uhid: no VM ---------------------------------------------------------------
if [ -c /dev/uhid ] && [ -w /dev/uhid ]; then
  echo "vm-test: /dev/uhid is here: running without a VM"
  for r in "$tmp"/rounds/*/; do
    name=$(basename "$r")
    ( BREAK_ANSWER=$(cat "$r/break" 2>/dev/null || true) EXTRAS=$([ -f "$r/break" ] || echo 1) COMMANDS=$(cat "$r/commands") \
      VARNELCTL=$build/varnelctl VARNEL_UHID=$build/varnel-uhid APP=$([ -d "$r/app" ] && echo "$r/app" || echo "$build/app") \
      DESC=$r/desc.json OUT=$tmp/out/$name WORK=$tmp/scratch/$name timeout 120 sh scripts/vm/run-checks.sh ) || true
  done
  judge
  exit
fi

# ---- A VM ---------------------------------------------------------------------------------------
qemu=$(command -v qemu-system-x86_64 || true)
[ -n "$qemu" ] || { echo "vm-test: skipped: qemu-system-x86_64 is not installed (bash scripts/setup.sh)"; exit 0; }
busybox=$(command -v busybox || true)
[ -n "$busybox" ] && ! ldd "$busybox" >/dev/null 2>&1 ||
  { echo "vm-test: a static busybox is needed (busybox-static)" >&2; exit 1; }
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varnel-vm
kdir=$(bash scripts/vm/kernel.sh "$cache")

# The initramfs.
r=$tmp/root
mkdir -p "$r/bin" "$r/varnel/bin" "$r/varnel/modules" "$r/dev" "$r/proc" "$r/sys" "$r/tmp" "$r/etc"
printf 'root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534:nobody:/:/bin/sh\n' > "$r/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' > "$r/etc/group"
cp "$busybox" "$r/bin/busybox"
cp scripts/vm/init "$r/init"
cp scripts/vm/run-checks.sh "$r/varnel/"
cp "$kdir"/modules/*.ko "$r/varnel/modules/"
cp -r "$build/app" "$r/varnel/app"
cp -r "$tmp/rounds" "$r/varnel/rounds"
for p in varnelctl varnel-uhid; do
  cp "$build/$p" "$r/varnel/bin/"
  # Shared libraries and the loader at the paths the program asks for.
  for lib in $(ldd "$build/$p" | grep -o '/[^ ]*'); do
    mkdir -p "$r$(dirname "$lib")"
    [ -e "$r$lib" ] || cp -L "$lib" "$r$lib"
  done
done
(cd "$r" && find . | cpio -o -H newc --quiet) > "$tmp/initrd.cpio"

append="console=ttyS0 quiet loglevel=1 panic=-1 rdinit=/init"
# boot ACCEL SECONDS: one run of the guest; its console in $tmp/console.log.
boot() {
  echo "vm-test: booting $(basename "$kdir") in QEMU ($1)"
  rm -f "$tmp/console.log"
  timeout "$2" "$qemu" -accel "$1" -m 512 -smp 1 -nodefaults -display none -no-reboot \
    -kernel "$kdir/vmlinux" -initrd "$tmp/initrd.cpio" -append "$append" \
    -serial "file:$tmp/console.log" > "$tmp/qemu.log" 2>&1
}
set +e
qrc=1
# KVM only where the CPU shows it and /dev/kvm opens; a nested hypervisor that cannot run the
# kernel makes QEMU hang or stop, so that try is short and TCG follows when it gave nothing.
if grep -qwE 'vmx|svm' /proc/cpuinfo && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  boot kvm 60; qrc=$?
  grep -q '^VARNEL-VM-OUT-END' "$tmp/console.log" 2>/dev/null || { echo "vm-test: KVM gave no results"; qrc=1; }
fi
[ $qrc = 0 ] || { boot tcg 240; qrc=$?; }
set -e
touch "$tmp/console.log"
tr -d '\r' < "$tmp/console.log" > "$tmp/console.txt"
grep '^VARNEL-VM: \|^run-checks: ' "$tmp/console.txt" | sed 's/^/vm-test: guest: /' || true
if ! grep -q '^VARNEL-VM-OUT-END' "$tmp/console.txt"; then
  echo "vm-test: FAILED: the guest gave no results (QEMU exit $qrc); console:"
  tail -n 30 "$tmp/console.txt"; cat "$tmp/qemu.log"
  trap - EXIT; echo "vm-test: kept $tmp"; exit 1
fi
mkdir -p "$tmp/out"
sed -n '/^VARNEL-VM-OUT-BEGIN/,/^VARNEL-VM-OUT-END/p' "$tmp/console.txt" | sed '1d;$d' |
  base64 -d | tar -xz -C "$tmp/out"
judge
