#!/usr/bin/env bash
# Where one frame's cycles go, instruction by instruction, on the ARM920T model (M = 24, screen unbuffered):
# writes OUT.ann, every executed instruction of the measured frame with its cycles and executions beside its
# disassembly, and prints the functions' totals. A development aid for the console's assembly.
# Usage: scripts/arm/cycle-profile.sh [--gcc-4.1.2] MODEL MODE OUT [snapshot options, e.g. --watertight]
# (the frame at 1234 ms after the one 16 ms before it, as cycle-table.sh measures). Run scripts/arm/build.sh first.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = --gcc-4.1.2 ]; then measured_tool=$PWD/build-old-toolchain/eabi/pocket3d-frame; shift; fi
[ $# -ge 3 ] || { echo "usage: scripts/arm/cycle-profile.sh [--gcc-4.1.2] MODEL MODE OUT [options]" >&2; exit 2; }
model=$1 mode=$2 out=$3
shift 3
set -- 1234 "$@"
source scripts/arm/frame-window.sh
shift
frame=0x$(arm-linux-gnueabi-nm "$snap" | awk '$3 == "pocket3d_snap_frame" { print $1 }')
picture=$(mktemp --suffix=.rgb565)
trap 'rm -f "$picture"' EXIT
qemu-arm -cpu arm946 -L "$sysroot" -E LD_BIND_NOW=1 \
    -plugin "$arm/qemu-insn-plugin/libcycle_model.so,$window_args,frame=$frame,frame_size=153600,out=$out.txt,pcs=$out.pcs" \
    -d plugin "$snap" --model-file data/porsche.3do --model "$model" --mode "$mode" --time 1234 --repeat 2 "$@" \
    --out "$picture" >/dev/null
arm-linux-gnueabi-objdump -d --no-show-raw-insn "$snap" >"$out.dis"
python3 - "$out" <<'PY'
import re, sys
out = sys.argv[1]
cost = {}
for line in open(out + ".pcs"):
    a, c, n = line.split()
    cost[int(a, 16)] = (float(c), int(n))
rows, fn = [], "?"
for line in open(out + ".dis"):
    m = re.match(r"^([0-9a-f]+) <(.*)>:", line)
    if m:
        fn = m.group(2)
        continue
    m = re.match(r"^ *([0-9a-f]+):\t(.*)", line)
    if m and int(m.group(1), 16) in cost:
        c, n = cost[int(m.group(1), 16)]
        rows.append((fn, m.group(1), c, n, m.group(2).strip()))
with open(out + ".ann", "w") as f:
    for r in rows:
        f.write("%-40s %8s %10.1f %8d  %s\n" % (r[0][:40], r[1], r[2], r[3], r[4]))
totals = {}
for r in rows:
    totals[r[0]] = totals.get(r[0], 0) + r[2]
print("%10s  function (cycles, M = 24, screen unbuffered; %s.ann per instruction)" % ("cycles", out))
for name, c in sorted(totals.items(), key=lambda x: -x[1])[:15]:
    print("%10.0f  %s" % (c, name))
PY
