#!/usr/bin/env bash
# compare.sh OUT: checks the results run-checks.sh left in OUT. Exit 0 when every command gave the
# same exit code and output on the kernel's hidraw nodes as on the emulator, the two traces carry
# the same transfers interface for interface, and the hot-plug watcher saw the device leave and
# come back with its ids. Differences are printed.
#
# Paths differ by nature ("/dev/hidraw3#2" against "emu:kb1/1#2"): each side's paths are named
# by their place in that side's `hid list` ("if1", "if2", ...). Transfers of different
# interfaces run on different threads (a notify read beside a command), so their relative order
# is not fixed: the traces are compared per interface, in order within each.
set -uo pipefail
out=$1
fail=0
bad() { echo "compare: $*"; fail=1; }

# sed script that names the paths listed in a hid list output.
path_names() {
  grep -o '"path": "[^"]*"' "$1" | sed 's/^"path": //' | awk '!seen[$0]++' |
    awk '{ p = $0; gsub(/[][\\.*^$|\/]/, "\\\\&", p); printf "s|%s|\"if%d\"|g\n", p, NR }'
}
normalise() { sed -f "$2" "$1" | tr -d '\r'; }
# A trace, normalised and grouped by interface (stable: order within an interface is kept). A
# read that failed is the notification reader's wait ended by its stop or a time-out: how many
# there are depends on timing alone, so they are left out on both sides.
trace_by_path() {
  normalise "$1" "$2" | grep -v '"op":"read".*"ok":false' |
    awk '{ match($0, /"path":"[^"]*"/); print substr($0, RSTART, RLENGTH) "\t" $0 }' |
    sort -s -t$'\t' -k1,1 | cut -f2-
}

[ -s "$out/hidraw-hid-list.out" ] || { echo "compare: no results in $out"; exit 1; }
path_names "$out/hidraw-hid-list.out" > "$out/hidraw.sed"
path_names "$out/emu-hid-list.out" > "$out/emu.sed"
[ "$(grep -c . "$out/hidraw.sed")" -gt 0 ] || bad "the kernel showed no configured HID interface"

for rc in "$out"/hidraw-*.rc; do
  name=$(basename "$rc" .rc); name=${name#hidraw-}
  [ "$(cat "$rc")" = "$(cat "$out/emu-$name.rc" 2>/dev/null)" ] ||
    bad "$name: exit code $(cat "$rc") on hidraw, $(cat "$out/emu-$name.rc" 2>/dev/null) on the emulator"
  for stream in out err; do
    if ! diff -u <(normalise "$out/emu-$name.$stream" "$out/emu.sed") \
                 <(normalise "$out/hidraw-$name.$stream" "$out/hidraw.sed") > "$out/$name.$stream.diff"; then
      bad "$name: std$stream differs (emulator ---, hidraw +++):"; head -n 40 "$out/$name.$stream.diff"
    fi
  done
done

[ -s "$out/hidraw.trace" ] || bad "the hidraw trace is empty"
if ! diff -u <(trace_by_path "$out/emu.trace" "$out/emu.sed") \
             <(trace_by_path "$out/hidraw.trace" "$out/hidraw.sed") > "$out/trace.diff"; then
  bad "the traces differ (emulator ---, hidraw +++):"; cut -c1-200 "$out/trace.diff" | head -n 40
fi

# Hot-plug (rounds with the extra checks only).
if [ -n "$(cat "$out/extras" 2>/dev/null)" ]; then
  if [ -f "$out/hotplug.expect" ]; then
    read -r nodes vid pid < "$out/hotplug.expect"
    want=$( (for _ in $(seq "$nodes"); do echo "removal $vid $pid"; done
             for _ in $(seq "$nodes"); do echo "arrival $vid $pid"; done) )
    got=$(sed -n 's/.*"action":"\([a-z]*\)".*"pid":\([0-9]*\).*"vid":\([0-9]*\).*/\1 \3 \2/p' "$out/watch.out")
    [ "$(cat "$out/watch.rc")" = 0 ] || bad "hot-plug: the watcher ended with $(cat "$out/watch.rc"): $(cat "$out/watch.err")"
    [ "$got" = "$want" ] || bad "hot-plug: expected $nodes removals then $nodes arrivals of $vid:$pid, saw:
$(cat "$out/watch.out")"
  else
    bad "hot-plug: not checked"
  fi
fi
[ "$(cat "$out/uhid.rc" 2>/dev/null)" = 0 ] || bad "varnel-uhid ended with $(cat "$out/uhid.rc" 2>/dev/null): $(tail -n 3 "$out/uhid.log")"
exit $fail
