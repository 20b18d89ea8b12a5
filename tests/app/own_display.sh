# Sourced by the window's shell tests: start_own_display WORK starts an X server of the test's
# own on the first free display it finds, its log in WORK; it sets `xvfb` (its pid) and
# `display` (its number), and fails the test when the server does not come up.
start_own_display() {
  local work=$1
  exec 3<> "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
  display=$(head -n1 "$work/displayfd")
  [ -n "$display" ] || fail "Xvfb did not start"
}
