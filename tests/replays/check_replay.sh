#!/bin/sh
# Plays one replay of tests/replays headless and checks its outcome by its name,
# _LevelN.KIND.json: the run starts at scene _LevelN with N as the stored level;
#   win   must end LEVEL_CLEAR with the stored level moved on from N,
#   lose  must end GAME_OVER with the stored level still N,
#   (win-WAY and lose-WAY, e.g. win-touch, are wins and losses played another way)
#   any other kind (a natural mistake) must end LEVEL_CLEAR or GAME_OVER.
# A run that ends with no outcome (NONE) fails, whatever the kind.
# Usage: check_replay.sh TETHER REPLAY WORKDIR [more tether options, e.g. --fps 30]
set -eu
tether=$1 replay=$2 work=$3
shift 3
name=$(basename "$replay" .json)
level=$(printf '%s' "$name" | sed -n 's/^_Level\([0-9][0-9]*\)\..*$/\1/p')
kind=${name#*.}
if [ -z "$level" ] || [ "$kind" = "$name" ]; then
  echo "FAIL: $replay is not named _LevelN.KIND.json"
  exit 1
fi
fps=60
prev=
for a in "$@"; do
  [ "$prev" = "--fps" ] && fps=$a
  prev=$a
done
rm -rf "$work"
mkdir -p "$work/data"
printf '{"levelNumber": %s}\n' "$level" > "$work/data/settings.json"
# A minute of play at the run's frame rate; every level ends well before.
set +e
env -u DISPLAY "$tether" --headless --scene "_Level$level" --replay "$replay" --until-end \
  --frames $((fps * 60)) --data-dir "$work/data" "$@" > "$work/stdout" 2> "$work/stderr"
status=$?
set -e
summary=$(tail -n 1 "$work/stdout")
echo "$summary"
if [ "$status" -ne 0 ]; then
  cat "$work/stderr"
  echo "FAIL: tether ended with status $status"
  exit 1
fi
outcome=$(printf '%s' "$summary" | sed -n 's/.*"outcome":"\([A-Z_]*\)".*/\1/p')
stored=$(printf '%s' "$summary" | sed -n 's/.*"levelNumber":\(-\{0,1\}[0-9]*\).*/\1/p')
case "$kind" in
  win|win-*)
    [ "$outcome" = "LEVEL_CLEAR" ] && [ "$stored" != "$level" ] && exit 0
    echo "FAIL: a win replay must end LEVEL_CLEAR with the stored level moved on from $level" ;;
  lose|lose-*)
    [ "$outcome" = "GAME_OVER" ] && [ "$stored" = "$level" ] && exit 0
    echo "FAIL: a lose replay must end GAME_OVER with the stored level still $level" ;;
  *)
    [ "$outcome" = "LEVEL_CLEAR" ] || [ "$outcome" = "GAME_OVER" ] && exit 0
    echo "FAIL: the level must end (LEVEL_CLEAR or GAME_OVER), not $outcome" ;;
esac
exit 1
