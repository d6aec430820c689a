#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang-14 (ASan and UBSan) in build/fuzz, and runs
# each for a bounded time from a generated seed corpus. Any crash, leak, out-of-memory or timeout
# input is copied to tests/runtime/fixtures/net/<target>-<kind>-<hash>, where the regular tests
# replay it (rebuild the dev preset so they are discovered). Exits 1 when something was found.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(JsonMappingFuzz ImageDecodeFuzz)

build=build/fuzz
fixtures=tests/runtime/fixtures/net
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build"

found=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  "$build/FuzzSeeds" "$t" "$corpus"
  echo "== $t for ${seconds}s"
  set +e
  "$build/$t" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" >"$build/$t.log" 2>&1
  rc=$?
  set -e
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added|==[0-9]+==ERROR|SUMMARY)" "$build/$t.log" || true
  echo "exit $rc, corpus $(find "$corpus" -type f | wc -l) inputs, log $build/$t.log"
  for f in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/oom-* "$artifacts"/timeout-*; do
    [ -e "$f" ] || continue
    mkdir -p "$fixtures"
    cp "$f" "$fixtures/$t-$(basename "$f")"
    echo "kept $fixtures/$t-$(basename "$f")"
    found=1
  done
done
exit $found
