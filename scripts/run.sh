#!/usr/bin/env bash
# Builds the optimised game and runs it (a window on a desktop, else the headless session);
# extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target citygame
exec build/release/app/citygame "$@"
