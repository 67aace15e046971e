#!/usr/bin/env bash
# Checks the ARM build (scripts/arm/build.sh) against the host build:
#   1. our own objects are ARMv4T code with no floating-point hardware attributes or instructions;
#   2. on the per-frame path only the allowed functions call software floating-point helpers;
#   3. the test program passes under qemu's ARM946 model, which has no FPU (a VFP instruction is SIGILL);
#   4. every model and render mode at several times gives the same .rgb565 frame, byte for byte, from the ARM
#      snapshot tool under qemu and from the host's, and so does every model in the filled modes at two times
#      in the watertight walk (--watertight);
#   5. the cycle model (tools/qemu-insn-plugin/cycle_model.c) gives the hand-derived cycle counts of the small
#      ARM programs in tests/arm_cycle/;
#   6. planted faults prove that the ARMv4T rules below bite (tests/armv4t_rules/run.sh).
# ARMv4T rules. Every qemu run above is held to the ARM920T's alignment rule by the plugin
# tools/qemu-insn-plugin/align_check.c (words on 4, halfwords on 2; the first misaligned access ends the run
# with a FAULT line naming the instruction), because qemu performs a misaligned access byte for byte and would
# hide it. These runs must stay on -cpu arm946 (ARMv5TE): they link Debian's armel glibc and libstdc++, which
# need ARMv5TE, so an ARMv4T core (ti925t, like the console's) stops them in the C library. Only static programs
# with an ARMv4T C library (the old-ABI newlib build) can run on -cpu ti925t, where an ARMv5 instruction such as
# clz is SIGILL; they add the alignment rule with one argument, -plugin build-arm/qemu-insn-plugin/libalign_check.so
# (or QEMU_PLUGIN=... in the environment).
# The host tool is build/pocket3d-snap when it is newer than every source file, else one built in build-arm-host/.
# Exits non-zero on any fault. Non-interactive; about 20 s on 15 cores, 45 s on 2.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sysroot=$root/build-arm-sysroot
arm=$root/build-arm
work=$arm/check
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }
source scripts/arm/frame-matrix.sh

for f in "$arm/pocket3d-snap" "$arm/tests/pocket3d-tests" "$sysroot/.packages"; do
    [ -e "$f" ] || { echo "missing $f: run scripts/arm/build.sh first" >&2; exit 2; }
done
rm -rf "$work"
mkdir -p "$work/arm" "$work/host"
tools/qemu-insn-plugin/build.sh
align=$arm/qemu-insn-plugin/libalign_check.so
qemu=(qemu-arm -cpu arm946 -L "$sysroot" -plugin "$align")

# ---- 1. instruction set and attributes of our own objects (not Debian's v5TE libraries)
# (not the planted-fault copies of part 6 either)
mapfile -t objects < <(find "$arm" \( -path "$work" -o -path "$arm/armv4t-rules" \) -prune -o -name '*.o' -print | sort)
bad_arch=0 bad_fp=0 bad_insn=0
for o in "${objects[@]}"; do
    attrs=$(readelf -A "$o")
    grep -q 'Tag_CPU_arch: v4T$' <<<"$attrs" || { fault "${o#$root/}: not ARMv4T: $(grep Tag_CPU_arch: <<<"$attrs")"; bad_arch=1; }
    if grep -E 'Tag_(FP_arch|VFP_arch|Advanced_SIMD_arch|ABI_VFP_args|ABI_HardFP_use|MVE_arch)' <<<"$attrs"; then
        fault "${o#$root/}: floating-point hardware attributes"; bad_fp=1
    fi
    # VFP/NEON mnemonics, or coprocessor 10/11 accesses, anywhere in the code
    if arm-linux-gnueabi-objdump -d "$o" | grep -E $'\t(v[a-z]+(\\.[a-z0-9]+)*|[ls]dc2?l?|mcrr?2?|mrrc?2?|cdp2?)\t' |
        grep -vE $'\t(mcr|mrc)\tp15' | head -3 | grep .; then
        fault "${o#$root/}: floating-point or coprocessor instructions"; bad_insn=1
    fi
done
echo "objects: ${#objects[@]} checked; ARMv4T: $([ $bad_arch = 0 ] && echo all || echo NO)," \
     "FP attributes: $([ $bad_fp = 0 ] && echo none || echo FOUND)," \
     "VFP instructions: $([ $bad_insn = 0 ] && echo none || echo FOUND)"

# ---- 2. software floating point on the per-frame path: only these four functions may use it
allowed_float=(build_rotation_matrix position_terms animate texture_shift_for)
arm-linux-gnueabi-objdump -d -C --no-show-raw-insn "$arm/pocket3d-snap" >"$work/snap.dis"
echo "per-frame functions calling soft-float helpers (allowed: ${allowed_float[*]}):"
python3 scripts/arm/float_calls.py "$work/snap.dis" --allow "${allowed_float[@]}" ||
    fault "a per-frame function outside (${allowed_float[*]}) calls a floating-point helper (marked FAULT above)"

# Part 6 needs nothing from parts 3-5: it runs alongside them and is reported last.
tests/armv4t_rules/run.sh >"$work/armv4t-rules.log" 2>&1 &
rules_pid=$!

# ---- 3. the test program under the FPU-less CPU
failed_tests() { grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+ \(' "$1" | awk '{ print $4 }' | sort -u; }
# Processes in parallel, one per four tests of a suite (gtest's shards), so that the longest suites under the
# alignment check do not set the pace; the million-frame run is left to the host (hours under qemu, and the
# frames below cover what differs on ARM).
skipped_suites=(LongRun)
tests_bin=$arm/tests/pocket3d-tests
mapfile -t suite_sizes < <("${qemu[@]}" "$tests_bin" --gtest_list_tests |
    awk '/^[A-Za-z0-9_\/]+\.$/ { if (s) print s, n; s = $1; sub(/\.$/, "", s); n = 0; next } /^  / { ++n }
         END { if (s) print s, n }')
run_suites=() shards=()
for row in "${suite_sizes[@]}"; do
    read -r suite n <<<"$row"
    [[ " ${skipped_suites[*]} " == *" $suite "* ]] && continue
    run_suites+=("$suite")
    total=$(((n + 3) / 4))
    for ((i = 0; i < total; ++i)); do shards+=("$suite $i $total"); done
done
mkdir -p "$work/tests"
export tests_bin sysroot work align
printf '%s\n' "${shards[@]}" | xargs -P "$(nproc)" -L 1 bash -c '
    log=$work/tests/$0.$1.log
    GTEST_SHARD_INDEX=$1 GTEST_TOTAL_SHARDS=$2 timeout 300 qemu-arm -cpu arm946 -L "$sysroot" -plugin "$align" \
        "$tests_bin" --gtest_brief=1 --gtest_filter="$0.*" >"$log" 2>&1 || {
        # A crash (SIGILL is 132), a time-out (124), the alignment check (99) or an exit with no failed test
        # named is a failure of its own.
        rc=$?
        if [ $rc -ne 1 ] || ! grep -q "^\[  FAILED  \]" "$log"; then
            echo "[  FAILED  ] $0.whole_shard_$1_of_$2_exit_status_$rc (suite)" >>"$log"
        fi
    }
' || true
cat "$work"/tests/*.log >"$work/tests.log"
passed=$(awk '/^\[  PASSED  \] [0-9]+ test/ { n += $4 } END { print n + 0 }' "$work/tests.log")
if ! grep -q '^\[  FAILED  \]' "$work/tests.log" && [ ${#run_suites[@]} -gt 0 ]; then
    echo "ARM tests (qemu-arm -cpu arm946): $passed passed in ${#run_suites[@]} suites; left to the host: ${skipped_suites[*]}"
else
    grep -E '^\[  FAILED  \]|: Failure$' "$work/tests.log" | head -n 40
    echo "(full log: ${work#$root/}/tests.log)"
    # Tell an ARM-only failure from one the host build has too.
    host_tests=$root/build-arm-host/tests/pocket3d-tests
    if cmake -S . -B "$root/build-arm-host" -DCMAKE_BUILD_TYPE=Release -DPOCKET3D_BENCH=OFF -DPOCKET3D_TESTS=ON \
            -DPOCKET3D_APP=OFF >"$work/host-configure.log" 2>&1 &&
        cmake --build "$root/build-arm-host" -j "$(nproc)" --target pocket3d-tests >"$work/host-build.log" 2>&1; then
        "$host_tests" --gtest_brief=1 --gtest_filter="-$(printf '%s.*:' "${skipped_suites[@]}")" \
            >"$work/host-tests.log" 2>&1 || true
        arm_only=$(comm -23 <(failed_tests "$work/tests.log") <(failed_tests "$work/host-tests.log") | tr '\n' ' ')
        both=$(comm -12 <(failed_tests "$work/tests.log") <(failed_tests "$work/host-tests.log") | tr '\n' ' ')
        [ -n "$arm_only" ] && fault "tests failing on ARM only: $arm_only"
        [ -n "$both" ] && fault "tests failing on ARM and on the host alike (not an ARM matter): $both"
        [ -z "$arm_only$both" ] && fault "the ARM test program failed under qemu-arm -cpu arm946 (log above)"
    else
        fault "the ARM test program failed under qemu-arm -cpu arm946 (log above); the host tests did not build"
    fi
fi

# ---- 4. frames, ARM against host
choose_host_snap
echo "host snapshot tool: ${host_snap#$root/}"
if [ ! -f "$arm/.built" ] || sources_newer "$arm/.built"; then
    fault "sources are newer than the last ARM build: run scripts/arm/build.sh first"
fi
car=$root/data/porsche.3do

# Both tools must embed the same meshes and texture, or a frame difference says nothing about the ARM code.
"${qemu[@]}" "$arm/pocket3d-snap" --model-file "$car" --export "$work/arm/export" >/dev/null
"$host_snap" --model-file "$car" --export "$work/host/export" >/dev/null
for f in "$work"/host/export/*; do
    cmp -s "$f" "$work/arm/export/${f##*/}" ||
        fault "the two builds hold different data in ${f##*/}: rebuild both from the same sources"
done

jobs_file=$work/jobs
frame_jobs "$jobs_file"
# One job = the same frame from both tools; a tool that fails leaves no file, which counts as a difference.
export host_snap arm work sysroot car align
xargs -P "$(nproc)" -L 1 bash -c '
    name="m$0-d$1-t$2${3#-}.rgb565"
    walk=()
    [ "$3" = w ] && walk=(--watertight)
    args=(--model-file "$car" --model "$0" --mode "$1" --time "$2" "${walk[@]}" --out)
    SDL_VIDEODRIVER=dummy qemu-arm -cpu arm946 -L "$sysroot" -plugin "$align" "$arm/pocket3d-snap" "${args[@]}" \
        "$work/arm/$name" 2>"$work/arm/$name.err" || rm -f "$work/arm/$name"
    "$host_snap" "${args[@]}" "$work/host/$name" 2>"$work/host/$name.err" || rm -f "$work/host/$name"
' <"$jobs_file"

compare_frames "$work/arm" "$work/host" "$jobs_file" "the ARM tool"
total=$(wc -l <"$jobs_file")
echo "frames: $same of $total identical ($(matrix_summary))"

# The alignment rule over the test program and the frames (each refused run is also a fault of its own above).
# One line per instruction, its function's name demangled.
misaligned=$({ grep -h '^FAULT: misaligned' "$work"/tests/*.log "$work"/arm/*.err || true; } |
    awk '{ match($0, /instruction at 0x[0-9a-f]+/); k = substr($0, RSTART, RLENGTH) } !seen[k]++' |
    arm-linux-gnueabi-c++filt)
if [ -n "$misaligned" ]; then
    echo "$misaligned" | head -n 10
    fault "ARMv4T alignment: $(wc -l <<<"$misaligned") instruction(s) made misaligned accesses (the first 10 shown)"
else
    echo "alignment (ARMv4T, align_check plugin): every data access aligned in ${#run_suites[@]} test suites" \
         "and $total frames"
fi

# ---- 5. the cycle model against hand-derived counts
tests/arm_cycle/run.sh >"$work/cycle-tests.log" 2>&1 || { cat "$work/cycle-tests.log"; fault "the cycle model's test programs"; }
tail -n 1 "$work/cycle-tests.log"

# ---- 6. the ARMv4T rules' planted faults, each refused
if wait $rules_pid; then
    tail -n 1 "$work/armv4t-rules.log"
else
    cat "$work/armv4t-rules.log"
    fault "a planted ARMv4T fault was not refused, or its unplanted code was"
fi

if [ $faults -gt 0 ]; then
    echo "ARM check: $faults fault(s)"
    exit 1
fi
echo "ARM check: all passed"
