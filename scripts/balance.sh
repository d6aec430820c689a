#!/usr/bin/env bash
# Builds the optimised game and runs a balance batch; arguments go to `citygame balance`.
#   scripts/balance.sh --runs 100 --seconds 600 --seed 1 --out balance-out
#   scripts/balance.sh --compare balance-before balance-after --out balance-compare
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target citygame
exec build/release/app/citygame balance "$@"
