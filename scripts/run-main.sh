#!/usr/bin/env bash
# Sets up the machine, builds the project and runs the main job: varnelctl on the shipped default
# application folder against the emulated devices of data/emulator/newkb.json (the GUI's demo
# mode takes its place once the GUI exists). The data folder and the trace go to a temporary
# folder, which is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-main.XXXXXX")
ctl=(build/release/varnelctl --data-dir "$work/data" --emulate data/emulator/newkb.json
     --trace "$work/trace.jsonl")
build/release/varnelctl config >"$work/config.json"
echo "== varnelctl config: $work/config.json ($(wc -c <"$work/config.json") bytes)"
echo "== varnelctl hid list"
"${ctl[@]}" hid list
echo "== varnelctl hid probe"
"${ctl[@]}" hid probe
echo "== varnelctl profiles list"
"${ctl[@]}" profiles list
echo "== trace of the HID transfers: $work/trace.jsonl ($(wc -l <"$work/trace.jsonl") reports)"
