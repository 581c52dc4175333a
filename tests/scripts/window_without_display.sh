#!/bin/sh
# Starts the game as a player would, for a window, on a machine with no display:
# the terminal shows the game's own message only (no library's complaint about the
# missing display), and that message names the folder of the pictures in full,
# where they are.
# Usage: window_without_display.sh TETHER WORK_DIR
set -eu
tether=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
set +e
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$tether" --frames 65 --data-dir "$work/data" 2>&1 >/dev/null)
status=$?
set -e
printf '%s\n' "$err"
fail() { echo "FAIL: $1"; exit 1; }
[ "$status" -eq 0 ] || fail "the run ended with status $status"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "standard error holds more than the game's one line"
printf '%s' "$err" | grep -q '^tether: no display' || fail "the game does not say that there is no display"
printf '%s' "$err" | grep -qF "in $work/out/screenshots/" || fail "the message does not name $work/out/screenshots/ in full"
[ -f "$work/out/screenshots/frame_000060.png" ] || fail "no picture in $work/out/screenshots/"
echo "PASS: $err"
