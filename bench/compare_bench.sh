#!/usr/bin/env bash
# Runs one benchmark program of two release builds in turn (old, new, old, new...), each run
# pinned to the same core, and prints every counter's median over the rounds for both and the
# ratio new/old, with the machine's load average before and after. Interleaving and medians
# keep a shared machine's other work from favouring either build.
# Usage: bench/compare_bench.sh OLD_BUILD_DIR NEW_BUILD_DIR BENCH [ROUNDS] [CORE] [BENCHMARK_ARGS...]
#   e.g. bench/compare_bench.sh ../main/build/release build/release GameFrameBench 5 3
set -euo pipefail
old=$1 new=$2 bench=$3 rounds=${4:-5} core=${5:-0}
shift $(( $# < 5 ? $# : 5 ))
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq 1 "$rounds"); do
  for side in old new; do
    dir=${!side}
    # The benchmarks find assets/ from their build folder.
    (cd "$dir" && taskset -c "$core" "bench/$bench" --benchmark_format=json "$@" > "$out/$side-$r.json" 2>/dev/null)
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$out" "$rounds" <<'PY'
import json, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
def load(side):
    runs = {}
    for r in range(1, rounds + 1):
        for b in json.load(open(f"{out}/{side}-{r}.json"))["benchmarks"]:
            if b.get("run_type") == "aggregate":
                continue
            skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                    "time_unit", "family_index", "per_family_instance_index", "aggregate_name", "label"}
            for k, v in b.items():
                if k not in skip and isinstance(v, (int, float)):
                    runs.setdefault(b["name"], {}).setdefault(k, []).append(v)
    return runs
old, new = load("old"), load("new")
for name in new:
    print(name)
    print(f"  {'counter':<22} {'old':>12} {'new':>12} {'new/old':>8}")
    for k in sorted(new[name]):
        o = statistics.median(old.get(name, {}).get(k, [float("nan")]))
        n = statistics.median(new[name][k])
        ratio = n / o if o else float("nan")
        print(f"  {k:<22} {o:>12.4g} {n:>12.4g} {ratio:>8.3f}")
PY
