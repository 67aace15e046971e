#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests and the window need; quiet when all are there.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail
packages=(
    g++ cmake make git pkg-config ca-certificates python3
    libsdl1.2-dev libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libassimp-dev libmeshoptimizer-dev
    xvfb xauth xdotool x11-utils imagemagick
    "$@"
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
