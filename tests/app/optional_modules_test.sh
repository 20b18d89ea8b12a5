#!/usr/bin/env bash
# The window's optional parts as modules, in the installed layout: the program in bin/ and its
# modules in lib/column-controller beside it (a copy outside the build tree, so that only that
# place counts). Without the modules (the folder renamed away) the window still comes up and
# the missing ones are named; with them, the chart's window opens and MQTT reports to a real
# broker.
# column-controller on a USB relay board loads the boards' module at its start, and without it
# says so and comes up all the same.
#   optional_modules_test.sh COLUMN_DEMO COLUMN_CONTROLLER MODULES_DIR DEMO_SETTINGS
set -euo pipefail
. "$(dirname "$0")/own_display.sh"
demo_bin=$1
controller_bin=$2
modules=$3
settings=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/optional-modules.XXXXXX")
xvfb=
broker=
demo=
cleanup() {
  [ -n "$demo" ] && kill -KILL "$demo" 2>/dev/null || true
  [ -n "$broker" ] && kill "$broker" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "optional_modules_test: $*" >&2; exit 1; }

# An X server of the test's own.
start_own_display "$work"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

mkdir -p "$work/prefix/bin" "$work/prefix/lib/column-controller" "$work/run"
cp "$demo_bin" "$work/prefix/bin/column-demo"
cp "$controller_bin" "$work/prefix/bin/column-controller"
cp "$modules"/*.so "$work/prefix/lib/column-controller/"
# A broker of the test's own on a free port.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'persistence false\nuser root\nlistener %s 127.0.0.1\nallow_anonymous true\n' "$port" \
  > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
broker=$!
for _ in $(seq 100); do
  (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
cp "$settings" "$work/run/mytunes.log"
printf 'host = 127.0.0.1\nport = %s\n' "$port" > "$work/run/mqtt.conf"
cd "$work/run"

# Without the modules: the window is up, and what is missing is said.
mv "$work/prefix/lib/column-controller" "$work/prefix/lib/away"
out=$(COLUMN_FIRST_WINDOW_EXIT=1 timeout 60 "$work/prefix/bin/column-demo" --trend 2>"$work/without.log") ||
  fail "without the modules the demo failed: $(cat "$work/without.log")"
grep -q '^first window ' <<<"$out" || fail "without the modules no window: $(cat "$work/without.log")"
grep -q "mqtt.conf: the module .*/lib/column-controller/mqtt.so is missing" "$work/without.log" ||
  fail "the missing MQTT module is not named: $(cat "$work/without.log")"
grep -q "the module .*/lib/column-controller/trend.so is missing" "$work/without.log" ||
  fail "the missing chart's module is not named: $(cat "$work/without.log")"
mkdir "$work/usb"
printf 'kind = hidrelay\n' > "$work/usb/outputs.conf"
out=$(COLUMN_FIRST_WINDOW_EXIT=1 timeout 60 "$work/prefix/bin/column-controller" --dir "$work/usb" \
        2>"$work/usb-without.log") || fail "the controller failed: $(cat "$work/usb-without.log")"
grep -q '^first window ' <<<"$out" || fail "no controller's window: $(cat "$work/usb-without.log")"
grep -q "the module .*/lib/column-controller/usb-relays.so is missing" "$work/usb-without.log" ||
  fail "the missing USB relays' module is not named: $(cat "$work/usb-without.log")"
echo "without the modules: the window came up, and the missing MQTT, chart and USB relays' modules were named"

# With them: the USB board's port is made (no board is there, so its first write fails later,
# in the cycle), the chart's window opens and the state reaches the broker.
mv "$work/prefix/lib/away" "$work/prefix/lib/column-controller"
out=$(COLUMN_FIRST_WINDOW_EXIT=1 timeout 60 "$work/prefix/bin/column-controller" --dir "$work/usb" \
        2>"$work/usb-with.log") || fail "the controller failed: $(cat "$work/usb-with.log")"
grep -q '^first window ' <<<"$out" || fail "no controller's window: $(cat "$work/usb-with.log")"
! grep -q "usb-relays" "$work/usb-with.log" || fail "the USB relays' module: $(cat "$work/usb-with.log")"
timeout 20 mosquitto_sub -h 127.0.0.1 -p "$port" -t 'column/#' -C 1 >"$work/message" 2>&1 &
sub=$!
"$work/prefix/bin/column-demo" --trend >"$work/with.log" 2>&1 &
demo=$!
for _ in $(seq 200); do
  xwininfo -root -tree 2>/dev/null | grep -q '"График"' && break
  sleep 0.1
done
xwininfo -root -tree | grep -q '"График"' || fail "no chart's window: $(cat "$work/with.log")"
wait "$sub" || fail "nothing reached the broker: $(cat "$work/message") $(cat "$work/with.log")"
[ -s "$work/message" ] || fail "an empty message from the broker"
echo "with the modules: the chart's window is open, and the broker got: $(head -c 80 "$work/message")"
kill -TERM "$demo"
for _ in $(seq 100); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
demo=
