#!/usr/bin/env bash
# Sessions per minute of the same batch on the local runner and as a Slurm job array on a
# one-node cluster started on this machine (tests/slurm/cluster.sh; root), release build.
# The node's jobs run on the cores this script may use, so pin it (taskset) to compare.
#   bench/balance_slurm_throughput.sh [RUNS] [SECONDS] [JOBS]   (default 40 600 nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
game=${CITYGAME:-build/release/app/citygame}
[ -x "$game" ] || { echo "build the release preset first" >&2; exit 2; }
runs=${1:-40}
seconds=${2:-600}
jobs=${3:-$(nproc)}
out=$(mktemp -d)
trap 'tests/slurm/cluster.sh stop "$out/cluster"; rm -rf "$out"' EXIT
tests/slurm/cluster.sh start "$out/cluster"
. "$out/cluster/env"
printf '%-7s %-9s %-6s %-14s %-20s %s\n' runner sessions jobs wall_seconds sessions_per_minute load_before
for runner in local slurm; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  flag=()
  [ "$runner" = slurm ] && flag=(--slurm)
  "$game" balance --runs "$runs" --jobs "$jobs" --seconds "$seconds" --seed 1 "${flag[@]}" --out "$out/$runner" 2>/dev/null || true
  /usr/bin/python3 - "$out/$runner/batch.json" "$runner" "$load" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))
print(f"{sys.argv[2]:<7} {b['runs']:<9} {b['jobs']:<6} {b['wallSeconds']:<14.1f} {b['sessionsPerMinute']:<20.1f} {sys.argv[3]}")
PY
  cmp -s "$out/local/runs.jsonl" "$out/$runner/runs.jsonl" || echo "runs.jsonl of $runner differs from the local runner's" >&2
done
