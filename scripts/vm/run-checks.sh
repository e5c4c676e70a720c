#!/bin/sh
# run-checks.sh: the end-to-end checks on a machine with /dev/uhid (a guest of vm-test.sh, or
# the host itself). POSIX sh, so that busybox runs it in the guest. Environment:
#   VARNELCTL, VARNEL_UHID   the programs        APP   the application folder
#   DESC   the emulator description              OUT   where the results go (made here)
#   WORK   a scratch folder                      COMMANDS   lines "LABEL: ARGUMENTS"
#   BREAK_ANSWER   optional: passed to
#          varnel-uhid --break-answer (the deliberately broken firmware answer)
#   EXTRAS     non-empty: also the permission (with PERM_USER) and hot-plug checks
#   PERM_USER  optional: an unprivileged user to run a command as (the nodes are root's)
# It starts varnel-uhid on DESC, runs each command of COMMANDS once against the kernel's hidraw
# nodes and once with --emulate DESC, each side with its own --trace, then unplugs and replugs
# the description's last device under `varnelctl hid watch`. Every output, exit code and trace
# lands in OUT; comparing them is compare.sh's job.
set -u
: "${VARNELCTL:?}" "${VARNEL_UHID:?}" "${APP:?}" "${DESC:?}" "${OUT:?}" "${WORK:?}"
COMMANDS=${COMMANDS:-"hid-list: hid list"}
mkdir -p "$OUT" "$WORK"
t0=$(cut -d' ' -f1 /proc/uptime)
say() { echo "run-checks: [$(awk -v t0="$t0" '{ printf "%.2f", $1 - t0 }' /proc/uptime)] $*"; }

ctl() { "$VARNELCTL" --app-dir "$APP" "$@"; }

# Waits (up to about 10 s) until exactly $1 hidraw nodes made by varnel-uhid exist.
wait_nodes() {
  i=0
  while [ $i -lt 200 ]; do
    n=0
    for f in /sys/class/hidraw/*/device/uevent; do
      [ -f "$f" ] && grep -q '^HID_PHYS=varnel-uhid/' "$f" && n=$((n + 1))
    done
    [ "$n" -eq "$1" ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  say "expected $1 hidraw nodes of varnel-uhid, found $n"
  return 1
}

# What the description puts on the bus: nodes (interfaces) in all, the last device's name and
# its interfaces, from the emulator's own listing.
ctl --data-dir "$WORK/d-count" --emulate "$DESC" hid list --all > "$WORK/all.json" || exit 1
nodes=$(grep -o '"path": "emu:[^"#]*' "$WORK/all.json" | sort -u | wc -l)
last=$(grep -o '"path": "emu:[^"/]*' "$WORK/all.json" | tail -n1 | sed 's/.*emu://')
last_nodes=$(grep -o "\"path\": \"emu:$last/[^\"#]*" "$WORK/all.json" | sort -u | wc -l)
entry=$(tr -d ' \n' < "$WORK/all.json" | grep -o "{[^{}]*\"path\":\"emu:$last/[^{}]*}" | head -n1)
ids="$(echo "$entry" | grep -o '"vid":[0-9]*' | cut -d: -f2) $(echo "$entry" | grep -o '"pid":[0-9]*' | cut -d: -f2)"
say "$nodes nodes; hot-plug device $last ($last_nodes nodes, vid pid $ids)"

fifo=$WORK/uhid.ctl
rm -f "$fifo"
"$VARNEL_UHID" "$DESC" --control "$fifo" ${BREAK_ANSWER:+--break-answer "$BREAK_ANSWER"} \
  > "$OUT/uhid.log" 2>&1 &
uhid=$!
wait_nodes "$nodes" || { kill "$uhid"; exit 1; }

# Both sides start from the same data folder: a profile made now (its id comes from the clock).
ctl --data-dir "$WORK/seed" profiles new e2e > "$WORK/seed.out" 2>&1 || { cat "$WORK/seed.out"; kill "$uhid"; exit 1; }
cp -r "$WORK/seed" "$WORK/d-hidraw"
cp -r "$WORK/seed" "$WORK/d-emu"

n_notify=0
echo "$COMMANDS" | while IFS=: read -r name args; do
  [ -n "$name" ] || continue
  case "$args" in
    *@notify*)
      # An event on the device itself: through the bridge's control FIFO on the hidraw side,
      # `emu notify` on the emulator side.
      event=${args#*@notify }
      n_notify=$((n_notify + 1))
      echo "notify $event" > "$fifo"
      i=0
      while [ "$(grep -c '^varnel-uhid: notified ' "$OUT/uhid.log")" -lt "$n_notify" ] && [ $i -lt 100 ]; do
        sleep 0.05; i=$((i + 1))
      done
      grep '^varnel-uhid: error' "$OUT/uhid.log" > "$OUT/hidraw-$name.err"
      : > "$OUT/hidraw-$name.out"
      [ -s "$OUT/hidraw-$name.err" ]; echo $(( ! $? )) > "$OUT/hidraw-$name.rc"
      # shellcheck disable=SC2086
      ctl --data-dir "$WORK/d-emu" --emulate "$DESC" emu notify $event > "$OUT/emu-$name.out" 2> "$OUT/emu-$name.err"
      echo $? > "$OUT/emu-$name.rc" ;;
    *)
      # shellcheck disable=SC2086 # args are words on purpose
      ctl --data-dir "$WORK/d-hidraw" --trace "$OUT/hidraw.trace" $args > "$OUT/hidraw-$name.out" 2> "$OUT/hidraw-$name.err"
      echo $? > "$OUT/hidraw-$name.rc"
      # shellcheck disable=SC2086
      ctl --data-dir "$WORK/d-emu" --emulate "$DESC" --trace "$OUT/emu.trace" $args > "$OUT/emu-$name.out" 2> "$OUT/emu-$name.err"
      echo $? > "$OUT/emu-$name.rc" ;;
  esac
  say "$name: hidraw rc $(cat "$OUT/hidraw-$name.rc"), emulator rc $(cat "$OUT/emu-$name.rc")"
done

# Permissions: as PERM_USER the nodes (root's, 0600 without udev rules) cannot be opened; the
# emulator shows the same with a denyOpen fault on every device.
if [ -n "${EXTRAS:-}" ] && [ -n "${PERM_USER:-}" ]; then
  faults=$(grep -o '"path": "emu:[^"/]*' "$WORK/all.json" | sed 's/.*emu://' | sort -u |
           while read -r n; do printf '{"type":"denyOpen","device":"%s"},' "$n"; done | sed 's/,$//')
  sed '$ s/}[[:space:]]*$/,"faults":['"$faults"']}/' "$DESC" > "$WORK/denied.json"
  mkdir -p "$WORK/perm" && chmod 777 "$WORK/perm"
  su -s /bin/sh "$PERM_USER" -c "'$VARNELCTL' --app-dir '$APP' --data-dir '$WORK/perm/d' hid probe" \
    > "$OUT/hidraw-denied-probe.out" 2> "$OUT/hidraw-denied-probe.err"
  echo $? > "$OUT/hidraw-denied-probe.rc"
  ctl --data-dir "$WORK/d-denied" --emulate "$WORK/denied.json" hid probe \
    > "$OUT/emu-denied-probe.out" 2> "$OUT/emu-denied-probe.err"
  echo $? > "$OUT/emu-denied-probe.rc"
  say "denied-probe: hidraw rc $(cat "$OUT/hidraw-denied-probe.rc"), emulator rc $(cat "$OUT/emu-denied-probe.rc")"
fi

# Hot-plug: the watcher must see every node of the device leave and come back.
echo "${EXTRAS:-}" > "$OUT/extras"
if [ -n "${EXTRAS:-}" ]; then
  echo "$last_nodes $ids" > "$OUT/hotplug.expect"
  ctl hid watch --count $((2 * last_nodes)) --timeout 15 > "$OUT/watch.out" 2> "$OUT/watch.err" &
  watch=$!
  i=0
  while ! grep -q watching "$OUT/watch.err" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  echo "unplug $last" > "$fifo"
  wait_nodes $((nodes - last_nodes))
  echo "plug $last" > "$fifo"
  wait_nodes "$nodes"
  wait "$watch"
  echo $? > "$OUT/watch.rc"
  say "hot-plug: watcher rc $(cat "$OUT/watch.rc")"
fi

echo quit > "$fifo"
wait "$uhid"
echo $? > "$OUT/uhid.rc"
exit 0
