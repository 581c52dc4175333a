#!/usr/bin/env bash
# Starts Xvfb on a free display, runs `tether` in a window on it, clicks the
# middle of the start panel with xdotool (a real X pointer click through SDL
# and the window-to-virtual mapping), ends the run and checks the trace for
# TAPPED_START.
# Prints "skipped" and exits 0 when Xvfb or xdotool is not installed.
# Usage: xvfb_click.sh TETHER_BINARY WORK_DIR
set -u

tether=$1
work=$2

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed"
    exit 0
  fi
done

rm -rf "$work"
mkdir -p "$work"
trace=$work/trace.jsonl

xvfb_pid=""
tether_pid=""
cleanup() {
  [ -n "$tether_pid" ] && kill "$tether_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# The first display number with neither a lock file nor a socket.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
if [ -z "$display" ]; then echo "FAIL: no free X display number"; exit 1; fi

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 1 300); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then echo "FAIL: Xvfb did not start on $display"; cat "$work/xvfb.log"; exit 1; fi

SDL_AUDIODRIVER=dummy "$tether" --scene _Level0 --frames 1200 --trace "$trace" --data-dir "$work/data" \
  >"$work/tether.out" 2>"$work/tether.err" &
tether_pid=$!

# SDL may replace its first window while it sets up GL: wait a moment, then take
# the latest one and click by screen coordinates at the middle of its client area,
# which is the middle of the full-screen start button.
geometry=""
# A loaded machine (software GL, other tests running) may take many seconds to show the window.
for _ in $(seq 1 1200); do
  window=$(xdotool search --onlyvisible --name '^Tether$' 2>/dev/null | tail -n 1)
  if [ -n "$window" ] && xdotool getwindowgeometry "$window" >/dev/null 2>&1; then break; fi
  sleep 0.05
done
sleep 1
for _ in 1 2 3; do
  window=$(xdotool search --onlyvisible --name '^Tether$' 2>/dev/null | tail -n 1)
  geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) && break
  sleep 0.2
done
if [ -z "$geometry" ]; then echo "FAIL: no Tether window appeared"; cat "$work/tether.err"; exit 1; fi
eval "$geometry"
cx=$((X + WIDTH / 2))
cy=$((Y + HEIGHT / 2))
# A click can be lost while a loaded machine is still mapping or focusing the window;
# three clicks well apart (later ones land on the gameplay screen, which is harmless here).
for _ in 1 2 3; do
  xdotool mousemove "$cx" "$cy" click 1
  sleep 1.5
done

# The clicks are in: end the run rather than wait out its --frames in real time. SDL turns
# SIGTERM into a quit, and the run ends as a closed window ends it, with the trace written.
kill -TERM "$tether_pid" 2>/dev/null
for _ in $(seq 1 2400); do
  kill -0 "$tether_pid" 2>/dev/null || break
  sleep 0.05
done
wait "$tether_pid" 2>/dev/null
tether_pid=""
if grep -q '"type":"TAPPED_START"' "$trace" 2>/dev/null; then
  echo "PASS: a click at ($cx, $cy), the middle of the ${WIDTH}x${HEIGHT} window at ($X, $Y), raised TAPPED_START"
  exit 0
fi
echo "FAIL: no TAPPED_START in the trace after the click at ($cx, $cy)"
cat "$work/tether.err"
grep -v '"sound"' "$trace" | tail -n 5
exit 1
