#!/usr/bin/env bash
# The README's picture of the two walks: the same crop of the cow (Gouraud, at 2400 ms), from the reciprocal
# table's walk on the left and the watertight walk on the right, each enlarged 5 times with sharp pixels.
# Usage: scripts/watertight-crop.sh [OUT.png]   (default docs/watertight-cow.png; builds build/ first)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/watertight-cow.png}
scripts/install-deps.sh imagemagick
scripts/build.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frame=(--model 2 --mode 8 --time 2400 --no-overlay --model-file data/porsche.3do)
build/pocket3d-snap "${frame[@]}" --out "$work/reciprocal.png"
build/pocket3d-snap "${frame[@]}" --watertight --out "$work/watertight.png"
for walk in reciprocal watertight; do
    convert "$work/$walk.png" -crop 56x56+96+76 +repage -filter point -resize 500% "$work/$walk-crop.png"
done
convert "$work/reciprocal-crop.png" -size 4x280 xc:'#808080' "$work/watertight-crop.png" +append -strip "$out"
echo "wrote $out"
