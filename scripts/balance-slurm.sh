#!/usr/bin/env bash
# Builds the optimised game and submits a balance batch to Slurm; arguments go to
# `citygame balance --slurm` (--out must be on a filesystem the nodes share, and the build
# folder too, as the nodes run this build's executable).
#   scripts/balance-slurm.sh --runs 10000 --seconds 600 --out /shared/balance-out --partition batch
#   scripts/balance-slurm.sh --resume /shared/balance-out
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target citygame
exec build/release/app/citygame balance --slurm "$@"
