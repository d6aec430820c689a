#!/usr/bin/env bash
# Plays the same headless sessions with two builds of citygame and compares what they print
# (the performance section and the store's path aside) and the input they record.
# Usage: scripts/compare-sessions.sh OLD_CITYGAME NEW_CITYGAME [SECONDS] [SEEDS...]
# SESSION_ARGS adds options to every run (e.g. SESSION_ARGS="--graphics 2").
# Exit status 0 when every seed matches.
set -u
old=$1 new=$2 seconds=${3:-600}
shift $(( $# < 3 ? $# : 3 ))
seeds=("$@")
[ ${#seeds[@]} -eq 0 ] && seeds=(1 2 3 4 5)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # build tag seed
  # shellcheck disable=SC2086
  "$1" --seconds "$seconds" --seed "$3" --data-dir "$work/$2-$3" --record "$work/$2-$3.rec" ${SESSION_ARGS:-} \
    | sed '/^Performance$/,$d' > "$work/$2-$3.out"
}

status=0
for s in "${seeds[@]}"; do
  run "$old" old "$s" & run "$new" new "$s" & wait
  # A recording's header line names the build's version: the events are what must match.
  for tag in old new; do grep -v '^{"recording"' "$work/$tag-$s.rec" > "$work/$tag-$s.events"; done
  if cmp -s "$work/old-$s.out" "$work/new-$s.out" && cmp -s "$work/old-$s.events" "$work/new-$s.events"; then
    echo "seed $s: same ($(wc -l < "$work/new-$s.out") lines, $(wc -l < "$work/new-$s.events") recorded events)"
  else
    echo "seed $s: DIFFERENT"
    diff "$work/old-$s.out" "$work/new-$s.out" | head -20
    cmp "$work/old-$s.events" "$work/new-$s.events" | head -3
    status=1
  fi
done
exit $status
