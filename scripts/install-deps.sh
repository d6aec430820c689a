#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run the game.
# Idempotent and quick when everything is present: apt is only touched when a package is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev librecast-dev
  libsqlite3-dev libcurl4-openssl-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libcli11-dev
  libpng-dev libjpeg62-turbo-dev libcpp-httplib-dev libtinygltf-dev
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libfreetype-dev fonts-dejavu-core libimgui-dev
  xvfb xauth x11-apps libgl1-mesa-dri imagemagick sox
  python3 python3-matplotlib
  slurm-wlm munge
  dpkg-dev file desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
