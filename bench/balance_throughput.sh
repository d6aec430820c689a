#!/usr/bin/env bash
# Sessions per minute of `citygame balance` at 1, 2, 4 and all cores, ten simulated minutes
# each (release build). Sessions are separate processes, so the figure should grow with the
# cores until the machine runs out of them. Usage: bench/balance_throughput.sh [SESSIONS_PER_WORKER]
# CITYGAME names another build's executable (to set two builds side by side); the machine's
# load average is printed before each line, as other work on it lowers the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
game=${CITYGAME:-build/release/app/citygame}
[ -x "$game" ] || { echo "build the release preset first" >&2; exit 2; }
per_worker=${1:-4}
cores=$(nproc)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-8s %-9s %-14s %-20s %s\n' workers sessions wall_seconds sessions_per_minute load_before
for jobs in 1 2 4 "$cores"; do
  runs=$((jobs * per_worker))
  load=$(cut -d' ' -f1 /proc/loadavg)
  "$game" balance --runs "$runs" --jobs "$jobs" --seconds 600 --seed 1 --out "$out/$jobs" 2>/dev/null || true
  /usr/bin/python3 - "$out/$jobs/batch.json" "$jobs" "$load" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))
print(f"{sys.argv[2]:<8} {b['runs']:<9} {b['wallSeconds']:<14.1f} {b['sessionsPerMinute']:<20.1f} {sys.argv[3]}")
PY
done
