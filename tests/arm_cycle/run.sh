#!/usr/bin/env bash
# Assembles each hand-written ARM program here, runs it under qemu with the cycle model and compares the
# cycles of its measured window with the figures its "@ expect FILL MODE CYCLES" lines derive from the model's
# rules. Needs the cross tools and qemu (scripts/arm/build.sh installs them) and the plugin built into $1
# (default build-arm/qemu-insn-plugin). Exits non-zero on any difference.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
plugin=${1:-$root/build-arm/qemu-insn-plugin}/libcycle_model.so
work=$root/build-arm/cycle-tests
mkdir -p "$work"
[ -f "$plugin" ] || { echo "missing $plugin: run tools/qemu-insn-plugin/build.sh" >&2; exit 2; }
failures=0 checked=0
for src in "$here"/*.s; do
    name=$(basename "$src" .s)
    exe=$work/$name
    arm-linux-gnueabi-gcc -nostdlib -static -march=armv4t -marm -Wa,-I"$here" -o "$exe" "$src"
    sym() { arm-linux-gnueabi-nm "$exe" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
    start=$(readelf -lW "$exe" | awk '$1 == "LOAD" && / R E / { a = a ? a : $3 } END { print a }')
    fills=$(awk '/^@ expect / { print $3 }' "$src" | sort -un | sed 's/^/,fill=/' | tr -d '\n')
    qemu-arm -cpu arm946 -plugin "$plugin,from=$(sym cycle_from),to=$(sym cycle_to),link_start=$start,frame=$(sym frame)$fills,out=$work/$name.txt" \
        -d plugin "$exe"
    while read -r _ _ fill mode want; do
        got=$(awk -v f="$fill" -v m="$mode" '$1 == "config" && $4 + 0 == f + 0 && $6 == m { print $8 }' "$work/$name.txt")
        checked=$((checked + 1))
        if awk -v a="$got" -v b="$want" 'BEGIN { d = a - b; exit !(a != "" && d < 0.01 && d > -0.01) }'; then
            echo "ok   $name: M=$fill $mode $got cycles"
        else
            echo "FAIL $name: M=$fill $mode: ${got:-no figure} cycles, expected $want"
            failures=$((failures + 1))
        fi
    done < <(grep '^@ expect ' "$src")
done
echo "cycle model: $((checked - failures)) of $checked figures as expected"
[ "$failures" -eq 0 ]
