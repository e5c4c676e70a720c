#!/usr/bin/env bash
# Sets up the machine, builds the project and runs the main job: the window (`varnel --demo`) on the
# emulated devices of the default model (data/models/24G/emulator.json: the wireless mouse on its
# cable and its receiver) with a private data folder.
# - With a display ($DISPLAY or $WAYLAND_DISPLAY) the window opens there. From another shell, act on
#   the emulated devices through the control FIFO the demo prints (plug/unplug NAME, notify NAME
#   dpi N | rate N | connection cable|wireless | online on|off, apply, quit).
# - Without one it runs on a virtual X server (Xvfb): it writes screenshots of the main window, the
#   DPI page, the progress window, a message box and the notification popup, then drives a short
#   session through the FIFO (on-device DPI button, Apply, unplug and replug, quit) and prints the
#   window's log and the HID trace of it. Everything goes to a temporary folder, printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release >/dev/null
varnel=$PWD/build/release/varnel
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$varnel" --demo
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-main.XXXXXX")
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null)
read -r -u 3 n
export DISPLAY=:$n QT_QPA_PLATFORM=xcb
trap 'pkill -P $$ Xvfb 2>/dev/null || true' EXIT

echo "== screenshots"
for shot in "main" "dpi --page 2" "progress --dialog progress" "message --dialog msg5" \
            "popup --dialog notify"; do
  set -- $shot
  name=$1; shift
  VARNEL_DATA_DIR=$work/shots/data "$varnel" --demo --screenshot "$work/$name.png" "$@"
  echo "   $work/$name.png"
done

echo "== a session: the DPI button on the mouse, Apply, unplug and replug, quit"
export VARNEL_DATA_DIR=$work/demo/data VARNEL_TRACE=$work/trace.jsonl
"$varnel" --demo >"$work/demo.out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q '^varnel: ready' "$work/demo.out" 2>/dev/null && break; sleep 0.1; done
fifo=$work/demo/data/.demo/control
say() { echo "   > $1"; echo "$1" >"$fifo"; sleep "${2:-1}"; }
say "notify mouse dpi 3"
say "apply" 3
say "unplug mouse"
say "plug mouse" 2
say "quit"
wait $pid
cat "$work/demo.out"
echo "== the window's HID trace: $work/trace.jsonl ($(wc -l <"$work/trace.jsonl") reports)"
echo "== log of the window: $(ls "$work"/demo/data/.demo/Log.txt 2>/dev/null || echo "(logging is off: [OPT] Debug=0)")"
echo "== everything is in $work"
