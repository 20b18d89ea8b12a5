#!/usr/bin/env bash
# What following a run costs column-trend: a journal of 8 hours (a row a second, the valve open
# 4 s of every 12: 150 openings in the last half hour, the strengths and the volume estimated,
# so the estimates' pane is drawn too) grows by a row a second while
# column-trend follows it on a virtual X screen; its processor time over 60 s against the wall
# time is the share of a core. Also counts the time-zone look-ups (stats of /etc/localtime)
# when strace is there.
# bench/trend_follow.sh COLUMN-TREND [SECONDS]   (goal: at most 5 % of a core)
set -euo pipefail
trend=$1
seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
row() {  # row N: the journal's row of second N from 08:00:00
  local s=$1 valve=closed
  (( s % 12 < 4 )) && valve=open
  printf '2026-12-22 %02d:%02d:%02d.000,%d,tick,%d.%02d,78.%d,%d,25,78.4,79,96,45,30,99,%s,95.%d,%d.%d,%d.%03d\r\n' \
    $(( 8 + s / 3600 )) $(( s / 60 % 60 )) $(( s % 60 )) "$s" 78 $(( s % 37 )) $(( s % 9 )) \
    $(( 84 + s / 2400 )) "$valve" $(( s % 10 )) $(( 40 - s / 1000 )) $(( s % 10 )) \
    $(( s / 3600 )) $(( s % 3600 * 1000 / 3600 ))
}
journal=$work/run.csv
{
  echo $'wall_time,time_s,event,T(1),T(2),T(3),T(4),V(1),V(2),V(3),V(4),V(5),hot,valve,strength_head,strength_tank,volume_l\r'
  for (( n = 0; n < 8 * 3600; n++ )); do row "$n"; done
} > "$journal"
n=$(( 8 * 3600 ))
pid=
# follow SECONDS [TRACER...]: column-trend follows the journal growing for SECONDS; prints the
# processor ticks it took and the seconds they were taken over.
follow() {
  local seconds=$1
  shift
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@" "$trend" "$journal" >/dev/null 2>&1 &
  local runner=$!
  sleep 5  # up and drawn
  pid=$(pgrep -n -f "^$trend $journal")
  local before after start stop end
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  start=$(date +%s.%N)
  end=$(( $(date +%s) + seconds ))
  while (( $(date +%s) < end )); do
    row "$n" >> "$journal"
    n=$(( n + 1 ))
    sleep 1
  done
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  stop=$(date +%s.%N)
  kill "$pid"
  wait "$runner" 2>/dev/null || true
  echo "$(( after - before )) $start $stop"
}
read -r used start stop < <(follow "$seconds")
awk -v t="$used" -v hz="$(getconf CLK_TCK)" -v a="$start" -v b="$stop" 'BEGIN {
  share = 100 * t / hz / (b - a)
  printf "column-trend following an 8-hour journal: %.2f %% of a core over %.0f s (goal at most 5 %%): %s\n",
         share, b - a, share <= 5 ? "met" : "MISSED" }'
# The time zone looked up: stats of /etc/localtime a second, under strace (which slows it, so
# apart from the measure above).
if command -v strace >/dev/null; then
  read -r used start stop < <(follow 20 strace -f -qq -e trace=stat,newfstatat,statx -o "$work/strace")
  awk -v n="$(grep -c /etc/localtime "$work/strace" || true)" -v a="$start" -v b="$stop" \
    'BEGIN { printf "stats of /etc/localtime: %d in %.0f s of following and 5 s of start\n", n, b - a }'
fi
