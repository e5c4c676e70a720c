#!/usr/bin/env bash
# Sets up the machine, builds the project and runs the main job: varnelctl on the shipped default
# application folder against the emulated wireless mouse of data/models/24G/emulator.json (the GUI's
# demo mode takes its place once the GUI exists): find the mouse, read its profile block, change
# the current profile with a few `set … --apply` commands that write the mouse at once, and read
# the block again. No display is needed. The data folder (with the emulator's state between the
# commands) and the trace go to a temporary folder, which is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-main.XXXXXX")
ctl=(build/release/varnelctl --data-dir "$work/data" --emulate data/models/24G/emulator.json
     --trace "$work/trace.jsonl")
build/release/varnelctl config >"$work/config.json"
echo "== varnelctl config: $work/config.json ($(wc -c <"$work/config.json") bytes)"
echo "== varnelctl devices"
"${ctl[@]}" devices
echo "== varnelctl read (before)"
"${ctl[@]}" read >"$work/read-before.json"
cat "$work/read-before.json"
echo "== varnelctl set dpi 400,800,1600,3200 --apply"
"${ctl[@]}" set dpi 400,800,1600,3200 --apply
echo "== varnelctl set rate 500 --apply"
"${ctl[@]}" set rate 500 --apply
echo "== varnelctl set color 2 ff8000 --apply"
"${ctl[@]}" set color 2 ff8000 --apply
echo "== varnelctl set button 4 dpi-up --apply"
"${ctl[@]}" set button 4 dpi-up --apply
echo "== varnelctl read (after)"
"${ctl[@]}" read >"$work/read-after.json"
cat "$work/read-after.json"
echo "== varnelctl profiles list"
"${ctl[@]}" profiles list
echo "== trace of the HID transfers: $work/trace.jsonl ($(wc -l <"$work/trace.jsonl") reports)"
