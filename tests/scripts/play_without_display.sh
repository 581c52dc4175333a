#!/bin/sh
# Runs scripts/play as a player without a display would, in a copy of the
# project's layout whose install and build steps do nothing (the build step
# notes its targets) and whose game is the binary under test. It must build the
# game alone and, with no display, play a level by a shipped replay to its end
# (not sit on the title screen), clear the old pictures first, and say where
# the new ones are.
# Usage: play_without_display.sh TETHER SOURCE_DIR WORK_DIR
set -eu
tether=$1 src=$2 work=$3
rm -rf "$work"
mkdir -p "$work/scripts" "$work/build/app" "$work/tests" "$work/out/screenshots"
cp "$src/scripts/play" "$work/scripts/play"
# The build step notes what it was asked to build: the game alone, not the tests and benchmarks.
printf '#!/bin/sh\nexit 0\n' > "$work/scripts/install-deps"
printf '#!/bin/sh\necho "$*" > "%s/build-targets"\n' "$work" > "$work/scripts/build"
chmod +x "$work/scripts/install-deps" "$work/scripts/build"
ln -s "$tether" "$work/build/app/tether"
ln -s "$src/tests/replays" "$work/tests/replays"
touch "$work/out/screenshots/from_an_earlier_run.png"

set +e
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/scripts/play" 2>&1)
status=$?
set -e
printf '%s\n' "$output"
fail() { echo "FAIL: $1"; exit 1; }
[ "$status" -eq 0 ] || fail "scripts/play ended with status $status"
[ "$(cat "$work/build-targets" 2>/dev/null)" = tether ] ||
  fail "scripts/play built '$(cat "$work/build-targets" 2>/dev/null)', not only the game (tether)"
printf '%s' "$output" | grep -q '"outcome":"LEVEL_CLEAR"' || fail "the demonstration did not play a level to its win"
[ ! -e "$work/out/screenshots/from_an_earlier_run.png" ] || fail "old pictures were not cleared"
count=$(find "$work/out/screenshots" -name 'frame_*.png' | wc -l)
[ "$count" -gt 1 ] || fail "no pictures were written"
printf '%s' "$output" | grep -q "$count pictures in $work/out/screenshots/" || fail "the output does not say where the $count pictures are"
echo "PASS: $count pictures of a won level in $work/out/screenshots/"
