#!/usr/bin/env bash
# `citygame balance --slurm` against a real Slurm: a one-node cluster on this machine
# (cluster.sh), the same seeds played locally and as a job array, a task cancelled while
# queued and one batch cancelled while running, each reported, then resumed; Ctrl+C on a
# runner cancels its jobs. Fails (never skips) when the cluster cannot start.
#   check_slurm_batch.sh CITYGAME_EXECUTABLE
set -uo pipefail

game=${1:?usage: $0 CITYGAME_EXECUTABLE}
here=$(cd "$(dirname "$0")" && pwd)
# A run killed on its time limit cannot stop its cluster: the next one does.
for stale in "${TMPDIR:-/tmp}"/slurm-batch-test-*/; do
  owner=$(cat "$stale/test.pid" 2>/dev/null) || continue
  tr '\0' ' ' <"/proc/$owner/cmdline" 2>/dev/null | grep -q check_slurm_batch && continue
  "$here/cluster.sh" stop "$stale/cluster"
  rm -rf "$stale"
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/slurm-batch-test-XXXXXX")
echo $$ >"$tmp/test.pid"
cluster="$tmp/cluster"
runner_pid=""

cleanup() {
  [ -n "$runner_pid" ] && kill "$runner_pid" 2>/dev/null
  # Sessions a failing run left behind go with the cluster.
  for pid in $(sessions_of "$tmp/long") $(sessions_of "$tmp/slurm"); do kill -9 "$pid" 2>/dev/null; done
  "$here/cluster.sh" stop "$cluster"
  rm -rf "$tmp"
}
trap cleanup EXIT

failed=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports a failure and goes on
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failed=1; return 1; fi
}
die() {
  echo "FAILED: $*" >&2
  exit 1
}
# Waits (the scheduler's pace, not a fixed time) until COMMAND succeeds; gives up after ten
# minutes so that a stuck cluster fails the test with a reason.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 6000); do
    "$@" && return 0
    sleep 0.1
  done
  die "waited ten minutes for $what"
}

"$here/cluster.sh" start "$cluster" || die "the Slurm test cluster did not start (see above)"
# shellcheck disable=SC1091
. "$cluster/env"
partition=$(sinfo -h -o %R | head -n 1)
cores=$(nproc)
common=(--runs 20 --seconds 60 --seed 1 --jobs "$cores")

# The runner's array job id, from the line it prints once both jobs are queued.
array_of() { sed -n 's/^submitted .* as Slurm job array \([0-9]*\) .*/\1/p' "$1"; }
has_array() { [ -n "$(array_of "$1")" ]; }
task_state() { squeue -h -r -j "$1" -o %T 2>/dev/null; }
all_running() { [ "$(squeue -h -r -j "$1" -o %T 2>/dev/null | grep -c RUNNING)" -eq "$2" ]; }
queue_empty() { [ -z "$(squeue -h -r -j "$1" -o %i 2>/dev/null)" ]; }
runner_gone() { ! kill -0 "$runner_pid" 2>/dev/null; }
# Pids of the sessions still playing a batch in the folder given (their data folder is in it).
sessions_of() {
  local cmdline
  for cmdline in /proc/[0-9]*/cmdline; do
    tr '\0' ' ' <"$cmdline" 2>/dev/null | grep -qF -- "--data-dir $1/slurm/seed-" &&
      basename "$(dirname "$cmdline")"
  done
}
# Metrics lines of runs.jsonl without the seed given.
without_seed() { grep -v "^{\"seed\":$2," "$1"; }

# --- the reference: the same seeds on the local runner
"$game" balance "${common[@]}" --out "$tmp/local" 2>"$tmp/local.err" || { cat "$tmp/local.err"; die "the local batch failed"; }
[ "$(wc -l <"$tmp/local/runs.jsonl")" -eq 20 ] || die "the local batch has no 20 results"

# --- a job array with one task cancelled while it waits: the partition is held down until then
scontrol update PartitionName="$partition" State=DOWN || die "cannot hold the partition"
"$game" balance "${common[@]}" --slurm --partition "$partition" --out "$tmp/slurm" 2>"$tmp/slurm.err" &
runner_pid=$!
wait_for "the batch's submission" has_array "$tmp/slurm.err"
array=$(array_of "$tmp/slurm.err")
check "every task waits while the partition is down" test "$(task_state "$array" | grep -c PENDING)" -eq 20
scancel "${array}_4" || die "scancel of task 4 failed"
"$game" balance --resume "$tmp/slurm" 2>"$tmp/early-resume.err"
check "a batch still queued is not resumed" test $? -eq 2
check "the refusal says why" grep -q "jobs (array $array) are still queued" "$tmp/early-resume.err"
scontrol update PartitionName="$partition" State=UP || die "cannot release the partition"
wait "$runner_pid"
status=$?
runner_pid=""
cat "$tmp/slurm.err"
check "the batch with a cancelled task exits 1" test "$status" -eq 1
check "the cancelled seed is reported with its state" grep -qx 'seed 5: cancelled while waiting (it never started)' "$tmp/slurm.err"
check "the summary counts it" grep -q '^20 runs (19 completed, 1 failed) in .* sessions per minute on Slurm job array' "$tmp/slurm.err"
check "failures.jsonl names seed 5" grep -q '^{"seed":5,"reason":"cancelled while waiting (it never started)"' "$tmp/slurm/failures.jsonl"
check "the 19 results equal the local runner's" cmp <(without_seed "$tmp/local/runs.jsonl" 5) "$tmp/slurm/runs.jsonl"
check "the report is drawn" grep -q '<h2>Failed sessions</h2>' "$tmp/slurm/report.html"

# --- resumed: only seed 5 is submitted, and the outputs are the local runner's byte for byte
"$game" balance --resume "$tmp/slurm" 2>"$tmp/resume.err"
status=$?
cat "$tmp/resume.err"
check "the resumed batch exits 0" test "$status" -eq 0
check "only the seed without a result is submitted" grep -qx '1 of 20 runs have no result yet' "$tmp/resume.err"
check "the resumed summary counts every seed" grep -q '^20 runs (20 completed, 0 failed) in ' "$tmp/resume.err"
for file in runs.jsonl series.csv; do
  check "$file equals the local runner's" cmp "$tmp/local/$file" "$tmp/slurm/$file"
done
check "no failure is left" test ! -s "$tmp/slurm/failures.jsonl"
check "--compare takes a Slurm batch beside a local one" \
  "$game" balance --compare "$tmp/local" "$tmp/slurm" --out "$tmp/compare" 2>/dev/null

# --- tasks cancelled while they run are reported with their state and their last lines
long=(--runs 2 --seconds 100000 --seed 101 --slurm)
"$game" balance "${long[@]}" --out "$tmp/long" 2>"$tmp/long.err" &
runner_pid=$!
wait_for "the long batch's submission" has_array "$tmp/long.err"
array=$(array_of "$tmp/long.err")
wait_for "both long tasks running" all_running "$array" 2
scancel "$array" || die "scancel of the running array failed"
wait "$runner_pid"
status=$?
runner_pid=""
cat "$tmp/long.err"
check "the cancelled running batch exits 1" test "$status" -eq 1
for seed in 101 102; do
  check "seed $seed is reported cancelled" grep -qx "seed $seed: ended without its metrics (Slurm state CANCELLED)" "$tmp/long.err"
done
check "the last lines carry the scheduler's cancel" grep -q '  | .*CANCELLED AT' "$tmp/long.err"
check "the summary counts both" grep -q '^2 runs (0 completed, 2 failed)' "$tmp/long.err"
check "no session outlives its cancelled task" test -z "$(sessions_of "$tmp/long")"

# --- Ctrl+C on a runner cancels its jobs
"$game" balance --resume "$tmp/long" 2>"$tmp/interrupt.err" &
runner_pid=$!
wait_for "the resumed long batch's submission" has_array "$tmp/interrupt.err"
array=$(array_of "$tmp/interrupt.err")
wait_for "the resumed tasks running" all_running "$array" 2
kill -INT "$runner_pid"
wait "$runner_pid"
status=$?
runner_pid=""
cat "$tmp/interrupt.err"
check "an interrupted runner exits 130" test "$status" -eq 130
check "it says it cancelled its jobs" grep -q "interrupted; Slurm jobs $array and [0-9]* cancelled" "$tmp/interrupt.err"
# scancel marks the tasks cancelled at once; they leave the queue once their processes end.
check "its tasks neither run nor wait any more" test -z "$(task_state "$array" | grep -E 'RUNNING|PENDING')" ||
  scancel "$array"
wait_for "the cancelled array to leave the queue" queue_empty "$array"
check "no session outlives the interrupted batch" test -z "$(sessions_of "$tmp/long")"

exit "$failed"
