#!/bin/sh
# Plays one win replay as check_replay.sh does and compares the "stateHash" of its summary line
# with the one pinned for it in the table (tests/determinism/hashes.json, "replays").
# Usage: check_state_hash.sh TETHER REPLAY TABLE WORKDIR
set -eu
tether=$1 replay=$2 table=$3 work=$4
here=$(dirname "$0")
name=$(basename "$replay" .json)
set +e
out=$("$here/../replays/check_replay.sh" "$tether" "$replay" "$work")
status=$?
set -e
printf '%s\n' "$out"
if [ "$status" -ne 0 ]; then
  echo "FAIL: $name did not end as its name says"
  exit 1
fi
got=$(printf '%s\n' "$out" | head -n 1 | sed -n 's/.*"stateHash":"\([0-9a-f]*\)".*/\1/p')
want=$(sed -n "s/.*\"$name\": *\"\([0-9a-f]*\)\".*/\1/p" "$table")
if [ -z "$got" ]; then
  echo "FAIL: $name: the summary line has no stateHash"
  exit 1
fi
if [ -z "$want" ]; then
  echo "FAIL: $name has no pinned hash in $table (tests/determinism/update_hashes.sh pins it)"
  exit 1
fi
if [ "$got" != "$want" ]; then
  echo "FAIL: $name moved: stateHash $got, pinned $want"
  exit 1
fi
echo "$name: stateHash $got as pinned"
