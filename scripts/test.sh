#!/usr/bin/env bash
# Builds everything with the sanitizers (dev preset) and runs every test, then builds every
# target of the optimised preset (benchmarks included) and runs its tests but the window ones,
# so no target of either preset breaks unseen. Tests run one per core (`nproc`); the window
# tests count two cores each. Extra arguments go to both ctest runs.
#   GAME_SOAK_SECONDS=3600  the soak's simulated length (ten minutes by default)
#   GAME_TEST_PRESETS=dev   only the sanitizer build (default "dev release")
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
for preset in ${GAME_TEST_PRESETS:-dev release}; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = dev ]; then
    ctest --preset "$preset" -j "$jobs" "$@"
  else
    ctest --preset "$preset" -j "$jobs" -LE window "$@"
  fi
done
