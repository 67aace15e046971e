#!/usr/bin/env bash
# Prints, as a Markdown table, the cycles each ARM twin and its C++ reference (both built for the ARMv4T
# console by the same compiler) take on the work one bust frame gives them, by our ARM920T cycle model with
# the screen unbuffered and a line fill of 24 cycles, and what the twin saves per bust frame.
# tools/twin_bench.cpp runs each side twice; the second run, between twin_bench_measured's entry and its
# return, is the one measured. Run scripts/arm/build.sh first. Usage: scripts/arm/twin-table.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
arm=$root/build-arm
bench=$arm/pocket3d-twin-bench
sysroot=$root/build-arm-sysroot
[ -x "$bench" ] || { echo "missing $bench: run scripts/arm/build.sh first" >&2; exit 2; }
tools/qemu-insn-plugin/build.sh
plugin=$arm/qemu-insn-plugin/libcycle_model.so
from=0x$(arm-linux-gnueabi-nm "$bench" | awk '$3 == "twin_bench_measured" { print $1 }')
mapfile -t returns < <(arm-linux-gnueabi-objdump -d --no-show-raw-insn "$bench" |
    awk $'/\tbl\t[0-9a-f]+ <twin_bench_measured>/ { getline; sub(":", "", $1); print "0x" $1 }')
start=$(readelf -lW "$bench" | awk '$1 == "LOAD" && / R E / { a = a ? a : $3 } END { print a }')
frame=0x$(arm-linux-gnueabi-nm "$bench" | awk '$3 == "pocket3d_twin_bench_frame" { print $1 }')
[ "$from" != 0x ] && [ ${#returns[@]} -gt 0 ] && [ "$frame" != 0x ] || { echo "cannot find the window in $bench" >&2; exit 2; }
args="from=$from,link_start=$start$(printf ',to=%s' "${returns[@]}"),frame=$frame,frame_size=153600,fill=24"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qemu-arm -cpu arm946 -L "$sysroot" "$bench" --list >"$work/list.txt"
export sysroot plugin args bench work
cut -f1 "$work/list.txt" | while read -r name; do echo "$name twin"; echo "$name reference"; done |
    xargs -P "$(nproc)" -L 1 bash -c '
        qemu-arm -cpu arm946 -L "$sysroot" -plugin "$plugin,$args,out=$work/$0-$1.txt" -d plugin "$bench" "$0" "$1" \
            >"$work/$0-$1.out" 2>&1
    '
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]

def cycles(path):
    # "config ID fill M frame buffered|unbuffered cycles N ...": the unbuffered screen, M = 24
    with open(path) as f:
        for line in f:
            p = line.split()
            if p[0] == "config" and float(p[3]) == 24 and p[5] == "unbuffered":
                return float(p[7])
    raise SystemExit("no M = 24 unbuffered figure in " + path)

print("| routine | C++ reference | reference | twin | twin / reference | calls per bust frame | saved per bust frame |")
print("| --- | --- | ---: | ---: | ---: | --- | ---: |")
for line in open(os.path.join(work, "list.txt")):
    name, calls, mode = line.rstrip("\n").split("\t")
    twin = cycles(os.path.join(work, name + "-twin.txt"))
    ref = cycles(os.path.join(work, name + "-reference.txt"))
    n = 1
    none = mode == "0" or calls.startswith("0")   # no bust frame calls it (the inputs come from another mode)
    out = open(os.path.join(work, name + "-twin.out")).read().split()
    if "calls" in out:
        n = int(out[out.index("calls") + 1])
        calls = "%s; measured on %d of the bust's" % (calls, n) if none else "%d (%s)" % (n, calls)
    each = lambda c: ("%.0f" % (c / n)) if n > 1 else ("%.1fk" % (c / 1000))
    saved = (ref - twin) if not none else 0
    # The _near loops hold to the same reference, for faces the bound keeps near.
    print("| `pocket3d_%s` | `%s_reference` | %s | %s | %.2f | %s | %s |" % (
        name, name[:-5] if name.endswith("_near") else name, each(ref), each(twin), twin / ref, calls,
        ("%.1fk" % (saved / 1000)) if saved else "-"))
PY
