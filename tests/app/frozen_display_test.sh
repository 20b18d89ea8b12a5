#!/usr/bin/env bash
# The demo in a real window on a virtual X server, as an operator runs it: while the X server
# is stopped (kill -STOP), the window cannot draw at all, and the control cycle must go on
# (the run journal keeps getting a row every tick); SIGTERM then stops the running system
# before the program leaves (the journal's last row is the stop, "Программа закрыта").
#   frozen_display_test.sh COLUMN_DEMO DEMO_SETTINGS
set -euo pipefail
. "$(dirname "$0")/own_display.sh"
demo_bin=$1
settings=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/frozen-display.XXXXXX")
xvfb=
demo=
cleanup() {
  [ -n "$xvfb" ] && kill -CONT "$xvfb" 2>/dev/null || true
  [ -n "$demo" ] && kill -KILL "$demo" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "frozen_display_test: $*" >&2; exit 1; }

# An X server of the test's own.
start_own_display "$work"

cp "$settings" "$work/mytunes.log"
cd "$work"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$demo_bin" --speed 20 --start >"$work/demo.log" 2>&1 &
demo=$!

rows() { cat journal/*.csv 2>/dev/null | wc -l; }
for _ in $(seq 200); do [ "$(rows)" -ge 3 ] && break; sleep 0.1; done
[ "$(rows)" -ge 3 ] || fail "no journal rows: $(cat "$work/demo.log")"

# 6 s of a stopped X server: 120 s of the column at this speed, 60 ticks.
before=$(rows)
kill -STOP "$xvfb"
sleep 6
during=$(rows)
kill -CONT "$xvfb"
echo "journal rows: $before before the X server stopped, $during after 6 s stopped"
[ $((during - before)) -ge 30 ] || fail "the cycle waited for the display: $before -> $during rows"

# The end while the system runs: the stop first, then the exit.
kill -TERM "$demo"
for _ in $(seq 100); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$demo" 2>/dev/null; then fail "SIGTERM did not end the demo"; fi
wait "$demo" && status=0 || status=$?
demo=
[ "$status" -eq 0 ] || fail "the demo ended with $status: $(cat "$work/demo.log")"
# The row's News holds a line break inside its quotes: the last two lines are its row.
last=$(tail -n2 journal/*.csv | tr '\r\n' '  ')
case $last in
  *,stop,*Программа\ закрыта*) echo "last row: the stop, Программа закрыта" ;;
  *) fail "the last row is not the stop of the program's end: $last" ;;
esac
echo "1 passed, 0 failed"
