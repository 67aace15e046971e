#!/usr/bin/env bash
# Regenerates every built-in mesh and the car file under data/, bit for bit. Not part of the build: the build
# embeds the committed files. Debian's own python3 is used because it is the one that sees python3-numpy & co.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The generators' Debian packages (tools/meshgen/README.md says which script needs which).
scripts/install-deps.sh python3-numpy python3-scipy python3-skimage python3-pil libopenmesh-dev
for script in tools/meshgen/make_*.py; do
    echo "== $script"
    /usr/bin/python3 "$script"
done
