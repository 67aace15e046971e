#!/usr/bin/env bash
# Proves that the checks holding ARM runs to the ARM920T's ARMv4T rules bite, with planted faults that each must be
# refused, next to the same code without the fault, which must pass:
#   1. the alignment plugin (tools/qemu-insn-plugin/align_check.c) on each kind of misaligned access in
#      align_cases.s, run as an old-ABI program would be (static, -cpu ti925t, the plugin as one argument);
#   2. a misaligned word store planted in a copy of the face loops' twin (the environment span's test for a
#      first pixel at a halfword address made to find none: two pixels a word store from a halfword address),
#      relinked into the ARM test program: its twin test must be refused under the plugin, naming the twin;
#   3. a clz (ARMv5) planted as a raw word in a copy of the environment twin, which the assembler and the
#      object-attribute scan cannot see: -cpu ti925t must stop it with SIGILL, where -cpu arm946 runs it.
# Needs scripts/arm/build.sh's build-arm/ and the plugins built into $1 (default build-arm/qemu-insn-plugin).
# Nothing here changes the real sources: the planted copies live in build-arm/armv4t-rules/. Exits non-zero when
# a planted fault is not refused or the unplanted code is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
arm=$root/build-arm
align=${1:-$arm/qemu-insn-plugin}/libalign_check.so
work=$arm/armv4t-rules
sysroot=$root/build-arm-sysroot
fault_status=99 sigill_status=132 sigbus_status=135
for f in "$align" "$arm/tests/pocket3d-tests" "$arm/libpocket3d_raster.a"; do
    [ -e "$f" ] || { echo "missing $f: run scripts/arm/build.sh and tools/qemu-insn-plugin/build.sh" >&2; exit 2; }
done
rm -rf "$work"
mkdir -p "$work"
failures=0 checked=0
ok() { echo "ok   $*"; checked=$((checked + 1)); }
bad() { echo "FAIL $*"; checked=$((checked + 1)); failures=$((failures + 1)); }
as_arm() { arm-linux-gnueabi-gcc -march=armv4t -marm -mfloat-abi=soft -fno-pie -c -o "$2" "$1"; }
link_static() { arm-linux-gnueabi-gcc -nostdlib -static -march=armv4t -marm -o "$@"; }

# plant FILE OUT SED_SCRIPT: OUT is FILE changed by the script; the script must still find its line.
plant() {
    sed "$3" "$1" >"$2"
    if cmp -s "$1" "$2"; then
        echo "the planted fault no longer applies to ${1#$root/}: update tests/armv4t_rules/run.sh" >&2
        exit 2
    fi
}

# expect_refused WHAT LOG STATUS KIND SYMBOL LO HI: the run ended with the plugin's status and one FAULT line for a
# KIND access by an instruction of SYMBOL, at an address in [LO, HI).
expect_refused() {
    local what=$1 log=$2 status=$3 kind=$4 symbol=$5 lo=$6 hi=$7 line at
    line=$(grep -m 1 '^FAULT: misaligned' "$log" || true)
    at=$(sed -n 's/.* by the instruction at \(0x[0-9a-f]*\) .*/\1/p' <<<"$line")
    if [ "$status" -eq $fault_status ] && [[ "$line" == *"$kind to "*"($symbol): not allowed on ARMv4T" ]] &&
        [ -n "$at" ] && [ $((at)) -ge $((lo)) ] && [ $((at)) -lt $((hi)) ]; then
        ok "$what: refused: $line"
    else
        bad "$what: expected a refused $kind in $symbol, got status $status: ${line:-$(tail -n 2 "$log")}"
    fi
}

# symbol_range EXE SYMBOL: "LO HI" of a function from the symbol table.
symbol_range() {
    local addr size
    read -r addr size < <(arm-linux-gnueabi-nm -S "$1" | awk -v s="$2" '$4 == s { print $1, $2; exit }')
    echo $((0x${addr:-0})) $((0x${addr:-0} + 0x${size:-0}))
}

# ---- 1. each kind of access, as an old-ABI run adds the check
exe=$work/align_cases
as_arm "$here/align_cases.s" "$exe.o"
link_static "$exe" "$exe.o"
cases=(
    # letter function       refused access (-: must pass; SIGBUS: qemu itself faults a misaligned LDM/STM)
    "w     word_store       4-byte store"
    "l     word_load        4-byte load"
    "h     half_store       2-byte store"
    "s     half_load        2-byte load"
    "m     load_multiple    SIGBUS"
    "a     aligned          -"
)
for row in "${cases[@]}"; do
    read -r letter fn kind <<<"$row"
    status=0
    # In a subshell of two commands, so that the shell's own "Bus error" notice goes to the log.
    (qemu-arm -cpu ti925t -plugin "$align" "$exe" "$letter"; exit $?) >"$work/$fn.log" 2>&1 || status=$?
    if [ "$kind" = - ]; then
        [ $status -eq 0 ] && ok "$fn: passes on ti925t" || bad "$fn: status $status: $(tail -n 2 "$work/$fn.log")"
    elif [ "$kind" = SIGBUS ]; then
        [ $status -eq $sigbus_status ] && ok "$fn: refused by qemu itself: SIGBUS" ||
            bad "$fn: status $status, expected SIGBUS ($sigbus_status): $(tail -n 2 "$work/$fn.log")"
    else
        read -r lo hi < <(symbol_range "$exe" "$fn")
        expect_refused "$fn" "$work/$fn.log" $status "$kind" "$fn" "$lo" "$hi"
    fi
done
# The same check through the environment, for a run whose command line is not ours to change.
status=0
QEMU_PLUGIN=$align qemu-arm -cpu ti925t "$exe" w >"$work/env.log" 2>&1 || status=$?
read -r lo hi < <(symbol_range "$exe" word_store)
expect_refused "word_store (QEMU_PLUGIN)" "$work/env.log" $status "4-byte store" word_store "$lo" "$hi"

# ---- 2. a misaligned word store in a twin, caught by the twin test under the plugin
planted=$work/planted-tests
mkdir -p "$planted"
# The environment span's test for a first pixel at a halfword address (.Le_align) made to find none.
plant "$root/raster/face_loops_arm.S" "$planted/face_loops_arm.S" \
    '/^\.Le_align\\tag:$/{n;s/tst     r11, #2$/tst     r11, #0/}'
as_arm "$planted/face_loops_arm.S" "$planted/face_loops_arm.S.o"
cp "$arm/libpocket3d_raster.a" "$planted/libpocket3d_raster.a"
arm-linux-gnueabi-ar t "$planted/libpocket3d_raster.a" | grep -qx face_loops_arm.S.o ||
    { echo "libpocket3d_raster.a holds no face_loops_arm.S.o" >&2; exit 2; }
arm-linux-gnueabi-ar r "$planted/libpocket3d_raster.a" "$planted/face_loops_arm.S.o"
# The test program's own link line, with the planted library and another output.
link=$(cat "$arm/tests/CMakeFiles/pocket3d-tests.dir/link.txt")
planted_link=${link/ ..\/libpocket3d_raster.a / $planted/libpocket3d_raster.a }
planted_link=${planted_link/ -o pocket3d-tests / -o $planted/pocket3d-tests }
[[ "$planted_link" == *" $planted/libpocket3d_raster.a "* && "$planted_link" == *" -o $planted/pocket3d-tests "* ]] ||
    { echo "cannot relink the test program from its link.txt" >&2; exit 2; }
(cd "$arm/tests" && eval "$planted_link")
# The three runs at once: the landed twins and the planted ones under the plugin, and without it the planted
# ones' face loop tests.
twins() {
    local status=0
    qemu-arm -cpu arm946 -L "$sysroot" "${@:4}" "$2" --gtest_brief=1 --gtest_filter="$3" >"$1.log" 2>&1 ||
        status=$?
    echo $status >"$1.status"
}
twins "$work/twins" "$arm/tests/pocket3d-tests" 'ArmTwins.*' -plugin "$align" &
twins "$planted/twins" "$planted/pocket3d-tests" 'ArmTwins.*' -plugin "$align" &
twins "$planted/no-plugin" "$planted/pocket3d-tests" 'ArmTwins.RowLoops:ArmTwins.FaceSetUpAndFaceLoops' &
wait
status=$(cat "$work/twins.status")
[ "$status" -eq 0 ] && ok "the twin test passes under the plugin" ||
    bad "the twin test under the plugin: status $status: $(grep -m 3 -E '^FAULT|FAILED' "$work/twins.log")"
status=$(cat "$planted/twins.status")
# The span code is shared by several functions of the face loops: the one named must be one of them.
sym=$(sed -n 's/^FAULT: .*(\([A-Za-z0-9_.]*\)): not allowed.*/\1/p' "$planted/twins.log" | head -n 1)
if [ -n "$sym" ] && arm-linux-gnueabi-nm "$planted/face_loops_arm.S.o" | awk '{ print $NF }' | grep -qx "$sym"; then
    read -r lo hi < <(symbol_range "$planted/pocket3d-tests" "$sym")
else
    sym="a function of face_loops_arm.S" lo=0 hi=0
fi
expect_refused "the twin test with a word store at a halfword address" "$planted/twins.log" $status "4-byte store" \
    "$sym" "$lo" "$hi"
# Without the plugin qemu stores the word byte for byte and the twin test cannot tell: shown, not required.
status=$(cat "$planted/no-plugin.status")
[ "$status" -eq 0 ] && seen="passes (qemu hides the fault)" || seen="status $status"
echo "info the same planted twin's face loop tests without the plugin: $seen"

# ---- 3. an ARMv5 instruction in a twin, stopped by the ARMv4T core
as_arm "$here/env_coords_call.s" "$work/env_coords_call.o"
# As a raw word, which neither the assembler nor the attribute scan sees; r3 is loaded afresh next.
plant "$root/raster/environment_arm.S" "$work/environment_clz.S" \
    '/^pocket3d_env_coords:/a\        .word   0xe16f3f13              @ clz r3, r3'
as_arm "$root/raster/environment_arm.S" "$work/environment_arm.o"
as_arm "$work/environment_clz.S" "$work/environment_clz.o"
link_static "$work/env_real" "$work/env_coords_call.o" "$work/environment_arm.o"
link_static "$work/env_clz" "$work/env_coords_call.o" "$work/environment_clz.o"
# The attribute scan of check.sh sees an ARMv4T object either way.
arch=$(readelf -A "$work/environment_clz.o" | sed -n 's/.*Tag_CPU_arch: //p')
echo "info the planted clz object's Tag_CPU_arch: $arch"
run_status() { local s=0; (qemu-arm -cpu "$1" -plugin "$align" "$2"; exit $?) >"$2.$1.log" 2>&1 || s=$?; echo $s; }
[ "$(run_status ti925t "$work/env_real")" -eq 0 ] && ok "the environment twin runs on ti925t" ||
    bad "the environment twin on ti925t: $(tail -n 2 "$work/env_real.ti925t.log")"
[ "$(run_status arm946 "$work/env_clz")" -eq 0 ] && ok "the planted clz runs on arm946 (ARMv5TE)" ||
    bad "the planted clz on arm946: $(tail -n 2 "$work/env_clz.arm946.log")"
status=$(run_status ti925t "$work/env_clz")
[ "$status" -eq $sigill_status ] && ok "the planted clz is refused on ti925t: SIGILL (status $status)" ||
    bad "the planted clz on ti925t: status $status, expected SIGILL ($sigill_status)"

echo "ARMv4T rules: $((checked - failures)) of $checked planted-fault checks as expected"
[ "$failures" -eq 0 ]
