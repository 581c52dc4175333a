#!/bin/sh
# Plays a clothes level's win and loss replays headless and checks that each action sounds:
# the win clicks a button, picks a garment, pegs and hangs it; the loss lands with a thud.
# Usage: clothes_level_sounds.sh TETHER REPLAY_DIR WORK_DIR
set -eu
tether=$1 replays=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $1"; exit 1; }
play() {  # play KIND: the trace of _Level2.KIND.json in $work/KIND.trace
  mkdir -p "$work/$1-data"
  printf '{"levelNumber": 2}\n' > "$work/$1-data/settings.json"
  env -u DISPLAY "$tether" --headless --scene _Level2 --replay "$replays/_Level2.$1.json" --until-end \
    --frames 3600 --data-dir "$work/$1-data" --trace "$work/$1.trace" > "$work/$1.stdout" 2>&1 ||
    fail "tether ended with status $? on _Level2.$1.json"
}
sounded() {  # sounded KIND CLIP
  grep '"event":"sound"' "$work/$1.trace" | grep -q "\"clip\":\"$2\"" || fail "_Level2.$1.json: no \"$2\" sound"
}
play win
for clip in button pick peg hang win; do sounded win $clip; done
grep '"event":"sound"' "$work/win.trace" | grep -q '"clip":"thud"' && fail "_Level2.win.json: a thud, though nothing fell"
play lose
sounded lose thud
echo "every action sounded"
