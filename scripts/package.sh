#!/usr/bin/env bash
# Builds the Debian package of the game: scripts/package.sh [BUILD_DIR [OUT_DIR]].
# BUILD_DIR defaults to the release build (configured with the release preset when missing);
# only the game is built there, then CPack stages the install and writes citygame_*.deb into
# OUT_DIR (default: BUILD_DIR/package). Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
out="${2:-$build/package}"
scripts/install-deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" != build/release ]; then
    echo "package.sh: $build is not a configured build folder" >&2
    exit 2
  fi
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target citygame -j "${PACKAGE_JOBS:-4}"
mkdir -p "$out"
rm -f "$out"/citygame_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
ls "$out"/citygame_*.deb
