#!/bin/sh
# Writes tests/determinism/hashes.json from a build: the peer workloads' hashes (from the
# determinism program) and the stateHash of every win replay of tests/replays (four at a time).
# Run it after a change that is meant to move the simulation, and say in the commit which hashes
# moved and why.
# Usage: update_hashes.sh [BUILD_DIR] (default build/)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
table=$root/tests/determinism/hashes.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
workloads=$("$build/tests/determinism/particles_determinism_tests" --print)
ls "$root"/tests/replays/_Level*.win*.json | xargs -P 4 -I{} sh -c '
  name=$(basename "$1" .json)
  "$2/tests/replays/check_replay.sh" "$3/app/tether" "$1" "$4/$name" | head -n 1 > "$4/$name.line"' sh {} "$root" "$build" "$work"
{
  printf '{\n  "workloads": %s,\n  "replays": {\n' "$workloads"
  first=1
  for replay in "$root"/tests/replays/_Level*.win*.json; do
    name=$(basename "$replay" .json)
    hash=$(sed -n 's/.*"stateHash":"\([0-9a-f]*\)".*/\1/p' "$work/$name.line")
    [ -n "$hash" ] || { echo "no stateHash for $name: $(cat "$work/$name.line")" >&2; exit 1; }
    [ $first -eq 1 ] || printf ',\n'
    printf '    "%s": "%s"' "$name" "$hash"
    first=0
  done
  printf '\n  }\n}\n'
} > "$work/hashes.json"
mv "$work/hashes.json" "$table"
echo "wrote $table"
