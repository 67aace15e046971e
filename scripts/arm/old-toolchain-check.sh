#!/usr/bin/env bash
# The console build with the console's generation of compilers: GCC 4.1.2 and GNU as 2.16.1, built from their
# release sources by scripts/arm/old-toolchain.sh (cached outside the work tree), through
# cmake/toolchains/open2x-console.cmake as an owner runs it. Builds into build-old-toolchain/ and checks:
#   1. pocket3d.gpe for arm-linux-gnueabi, POCKET3D_STRICT=ON, configured without an sdl-config and again with
#      one: C++98, the CPU and float flags reaching the assembler too, every .S assembled; under qemu (no
#      joystick) one line about joystick 0 and status 1. Dynamic, as scripts/arm/console-build.sh is;
#   2. a static link (CONSOLE_STATIC=ON) takes libSDL.a and SDL's own libraries, with and without sdl-config
#      (configured only: Debian's libSDL.a needs audio and X libraries that have no static form);
#   3. the program's objects for the old ABI (arm-unknown-linux-gnu), each marked soft float, partially linked
#      with ld 2.16.1;
#   4. no instruction the ARM920T lacks in any of those objects (GCC 4.x writes no attributes to check);
#   5. pocket3d-frame (C++98, static) from GCC 4.1.2 under qemu-arm -cpu arm946 draws the same 216 frames as the
#      host's pocket3d-snap (scripts/arm/frame-matrix.sh: 180 and 36 watertight), and the same with --repeat 2;
#      its --abi witness says EABI;
#   6. the old ABI run: the toolchain completed with newlib, libfloat and libstdc++ by scripts/arm/old-abi-libc.sh
#      (cached) builds the core libraries, every .S twin and pocket3d-frame, statically linked; each object and the
#      program are old-ABI soft float (ELF flags) and ARMv4T (the library's code too); it says so at run time
#      (--abi: a {int; long long} is 12 bytes, 1.0 keeps the FPA word order), and under qemu-arm -cpu ti925t
#      (ARMv4T, as the ARM920T) it draws the 216 frames and the --repeat 2 ones as the host does;
#      scripts/arm/old_abi_libc_test.cpp checks the C and C++ library there.
# The qemu commands are the arrays oabi_qemu and eabi_qemu below. Needs scripts/arm/build.sh first (the armel
# sysroot). Exits non-zero on any fault.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sysroot=$root/build-arm-sysroot
out=$root/build-old-toolchain
work=$out/frames
toolchain_file=$root/cmake/toolchains/open2x-console.cmake
[ -f "$sysroot/.packages" ] || { echo "missing $sysroot: run scripts/arm/build.sh first" >&2; exit 2; }
prefix=$(scripts/arm/old-toolchain.sh)
eabi=$prefix/bin/arm-linux-gnueabi-
oabi=$prefix/bin/arm-unknown-linux-gnu-
# The emulators, each in one place (a TCG plugin, for one, is added here). The old-ABI program runs on an ARMv4T
# core, as the ARM920T is; the EABI one links Debian's armel glibc, which needs ARMv5TE.
# Both runs also keep the ARM920T's rule that every word and halfword access is naturally aligned (align_check).
tools/qemu-insn-plugin/build.sh
align=$root/build-arm/qemu-insn-plugin/libalign_check.so
oabi_qemu=(qemu-arm -cpu ti925t -plugin "$align")
eabi_qemu=(qemu-arm -cpu arm946 -plugin "$align")
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }
source scripts/arm/frame-matrix.sh
rm -rf "$out"
mkdir -p "$out/logs" "$work/old" "$work/oabi" "$work/host"
lib_dirs="$sysroot/usr/lib/arm-linux-gnueabi:$sysroot/lib/arm-linux-gnueabi:$sysroot/usr/lib/arm-linux-gnueabi/pulseaudio"

for t in "$eabi" "$oabi"; do
    echo "$(basename "$t")g++: GCC $("${t}g++" -dumpversion)," \
         "$(echo | "${t}gcc" -c -x assembler - -o /dev/null -Wa,--version 2>&1 | head -n 1)"
done

# configure NAME ARGS...: a build folder through the console toolchain file; its log in logs/NAME.configure.
configure() {
    local name=$1
    shift
    if ! cmake -S . -B "$out/$name" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
            -DPOCKET3D_STRICT=ON "$@" >"$out/logs/$name.configure" 2>&1; then
        cat "$out/logs/$name.configure"
        fault "$name: configure failed"
        return 1
    fi
}
build() {
    local name=$1
    shift
    if ! cmake --build "$out/$name" -j "$(nproc)" "$@" >"$out/logs/$name.build" 2>&1; then
        cat "$out/logs/$name.build"
        fault "$name: build failed"
        return 1
    fi
}
# The objects of our own sources in a build folder (CMake's own test compiles left out).
objects_of() { find "$1" -path '*/CMakeFiles/*.dir/*' -name '*.o' ! -path '*/CMakeFiles/[0-9]*' | sort; }
# Every .S file in the program's folders: each must be assembled into the build.
mapfile -t asm_sources < <(cd "$root" && find app data geometry model raster -name '*.S' | sort)

# check_flags NAME: C++98 for every C++ target, the CPU and float flags for the assembler, every .S assembled.
check_flags() {
    local b=$out/$1 f s
    grep -q 'set(CMAKE_CXX_COMPILER_VERSION "4.1.2")' "$b"/CMakeFiles/*/CMakeCXXCompiler.cmake ||
        fault "$1: not configured with GCC 4.1.2"
    for f in "$b"/CMakeFiles/*.dir/flags.make; do
        if grep -q '^CXX_FLAGS' "$f" && ! grep -q '^CXX_FLAGS.*-std=c++98' "$f"; then fault "$1: ${f#$b/}: not C++98"; fi
        if grep -q '^ASM_FLAGS' "$f" && ! grep -q '^ASM_FLAGS.*-march=armv4t.*-mfloat-abi=soft' "$f"; then
            fault "$1: ${f#$b/}: the assembler gets no CPU or float flags"
        fi
    done
    for s in "${asm_sources[@]}"; do
        [ -n "$(find "$b" -path "*/$s.o")" ] || fault "$1: $s was not assembled"
    done
}

# ---- 1. pocket3d.gpe, EABI, without and with sdl-config; started under qemu
before=$faults
dynamic=(-DCONSOLE_STATIC=OFF -DCMAKE_EXE_LINKER_FLAGS="-Wl,-rpath-link,$lib_dirs")
configure eabi -DCONSOLE_TOOLCHAIN_PREFIX="$eabi" -DCONSOLE_SDL_CONFIG= -DPOCKET3D_FRAME_WRITER=ON \
    "${dynamic[@]}" && build eabi || true
if configure eabi-sdl-config -DCONSOLE_TOOLCHAIN_PREFIX="$eabi" "${dynamic[@]}" && build eabi-sdl-config; then
    want=$(echo $("${eabi}sdl-config" --libs))
    [[ "$(cat "$out/eabi-sdl-config/CMakeFiles/pocket3d.dir/link.txt")" == *"$want"* ]] ||
        fault "eabi-sdl-config: SDL's link flags do not come from ${eabi}sdl-config ($want)"
fi
for name in eabi eabi-sdl-config; do
    b=$out/$name
    [ -x "$b/pocket3d.gpe" ] || { fault "$name: no pocket3d.gpe"; continue; }
    check_flags "$name"
    readelf -h "$b/pocket3d.gpe" | grep -q 'Flags:.*soft-float' || fault "$name: pocket3d.gpe is not soft-float"
    set +e
    (cd "$b" && SDL_VIDEODRIVER=dummy timeout 60 qemu-arm -cpu arm946 -L "$sysroot" ./pocket3d.gpe) \
        >"$out/logs/$name.run.out" 2>"$out/logs/$name.run.err"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fault "$name: under qemu: status $status, want 1"
    [ "$(wc -l <"$out/logs/$name.run.err")" -eq 1 ] &&
        grep -q '^pocket3d: SDL_JoystickOpen (joystick 0) failed' "$out/logs/$name.run.err" ||
        fault "$name: under qemu: want one line about joystick 0, got: $(cat "$out/logs/$name.run.err")"
done
if [ $faults -eq $before ]; then
    echo "pocket3d.gpe (EABI), configured without and with sdl-config: C++98, -Werror, ${#asm_sources[@]} .S files" \
         "assembled with the CPU flags; under qemu: $(cat "$out/logs/eabi.run.err")"
fi

# ---- 2. a static link: libSDL.a and what it needs, from sdl-config --static-libs or from the build's list
before=$faults
if configure static -DCONSOLE_TOOLCHAIN_PREFIX="$eabi" -DCONSOLE_SDL_CONFIG=; then
    link=$(cat "$out/static/CMakeFiles/pocket3d.dir/link.txt")
    [[ " $link " == *" -static "* && "$link" == *"/libSDL.a -lpthread -lm -ldl"* && "$link" != *libSDL.so* ]] ||
        fault "static, no sdl-config: the link line lacks -static, libSDL.a or its libraries: $link"
fi
if configure static-sdl-config -DCONSOLE_TOOLCHAIN_PREFIX="$eabi"; then
    link=$(cat "$out/static-sdl-config/CMakeFiles/pocket3d.dir/link.txt")
    want=$(echo $("${eabi}sdl-config" --static-libs))
    [[ " $link " == *" -static "* && "$link" == *"$want"* ]] ||
        fault "static, sdl-config: the link line lacks -static or '$want': $link"
fi
[ $faults -ne $before ] || echo "static link: configured without and with sdl-config: libSDL.a with SDL's own libraries"

# ---- 3. the old ABI: every object of the program, soft float, partially linked with ld 2.16.1
oabi_objects=()
if configure oabi -DCONSOLE_TOOLCHAIN_PREFIX="$oabi" -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
        -DPOCKET3D_FRAME_WRITER=OFF; then
    # No old-ABI C library here: each object alone (CMake's per-source targets), nothing linked.
    mapfile -t targets < <(make -C "$out/oabi" help | awk '/\.o$/ { print $2 }' | sort -u)
    if build oabi -- "${targets[@]}"; then
        check_flags oabi
        mapfile -t oabi_objects < <(objects_of "$out/oabi")
        want=$( (objects_of "$out/eabi" | sed "s|^$out/eabi/||" | grep -v '/pocket3d-frame.dir/') || true)
        [ "$(printf '%s\n' "${oabi_objects[@]}" | sed "s|^$out/oabi/||")" = "$want" ] ||
            fault "oabi: its objects are not those of the EABI program"
        for o in "${oabi_objects[@]}"; do
            flags=$(readelf -h "$o" | grep Flags:)
            [[ "$flags" == *"software FP"* && "$flags" != *VFP* && "$flags" != *"Version"*EABI* ]] ||
                fault "${o#$out/}: not an old-ABI soft-float object: $flags"
        done
        if "${oabi}ld" -r -o "$out/oabi/pocket3d-oabi.o" "${oabi_objects[@]}" 2>"$out/logs/oabi.ld-r"; then
            readelf -h "$out/oabi/pocket3d-oabi.o" | grep -q 'Flags:.*software FP' ||
                fault "oabi: the partial link is not soft float"
            echo "old ABI: ${#oabi_objects[@]} objects, each soft float (ELF flags \"software FP\");" \
                 "ld 2.16.1 -r links them into one"
        else
            cat "$out/logs/oabi.ld-r"
            fault "oabi: ld -r failed"
        fi
    fi
fi

# ---- 4. instructions the ARM920T lacks, in every console object; first a planted one of each kind must show
cat >"$out/planted.s" <<'EOF'
        .syntax unified
        .arm
        add r0, r1, r2
        clz r0, r1
        blx r3
        ldrd r0, r1, [r2]
        pld [r0]
        qadd r0, r1, r2
        smulbb r0, r1, r2
        ldrex r0, [r1]
        vadd.f64 d0, d1, d2
        mcr p15, 0, r0, c7, c10, 4
        cdp p1, 0, c0, c1, c2, 0
EOF
arm-linux-gnueabi-as -march=armv7-a -mfpu=vfpv3 "$out/planted.s" -o "$out/planted.o"
planted=$(python3 scripts/arm/armv4t_insns.py arm-linux-gnueabi-objdump "$out/planted.o" || true)
for n in clz blx ldrd pld qadd smulbb ldrex vadd.f64 mcr adfs; do
    [[ "$planted" == *" $n ("* ]] || fault "the instruction scan misses a planted $n"
done
[[ "$planted" != *" add ("* ]] || fault "the instruction scan refuses an ARMv4T add"
mapfile -t eabi_objects < <(objects_of "$out/eabi")
python3 scripts/arm/armv4t_insns.py arm-linux-gnueabi-objdump "${eabi_objects[@]}" "${oabi_objects[@]}" ||
    fault "instructions the ARM920T lacks (above)"

# ---- 5. frames: pocket3d-frame from GCC 4.1.2 under qemu against the host's pocket3d-snap
choose_host_snap
echo "host snapshot tool: ${host_snap#$root/}"
car=$root/data/porsche.3do
jobs_file=$work/jobs
frame_jobs "$jobs_file"
repeat_jobs "$work/repeat-jobs"
cat "$jobs_file" "$work/repeat-jobs" >"$work/all-jobs"
frame=$out/eabi/pocket3d-frame
if [ -x "$frame" ]; then
    # The witness of step 6, seen failing: the EABI aligns long long to 8 and stores a double little-endian.
    abi=$("${eabi_qemu[@]}" "$frame" --abi 2>&1) || true
    [ "$abi" = "struct {int; long long}: 16 bytes; 1.0: 00 00 00 00 00 00 f0 3f" ] ||
        fault "pocket3d-frame (EABI) --abi: $abi"
    run_frame_jobs "$work/old" "$work/all-jobs" "${eabi_qemu[@]}" "$frame"
    compare_frames "$work/old" "$work/host" "$jobs_file" "pocket3d-frame (GCC 4.1.2)"
    echo "frames: $same of $(wc -l <"$jobs_file") identical (pocket3d-frame from GCC 4.1.2 under ${eabi_qemu[*]}" \
         "against the host's pocket3d-snap; $(matrix_summary))"
    compare_repeats "$work/old" "$work/host" "$work/repeat-jobs" "pocket3d-frame (GCC 4.1.2)"
    echo "frames with --repeat 2: $repeat_same of $(wc -l <"$work/repeat-jobs") identical"
else
    fault "no pocket3d-frame was built"
fi

# ---- 6. the old ABI run: the core libraries, every .S twin and pocket3d-frame for arm-unknown-linux-gnu, linked
# statically against newlib by the toolchain scripts/arm/old-abi-libc.sh completes, under qemu's ARMv4T core
stage_start=$SECONDS
before=$faults
libc_prefix=$(scripts/arm/old-abi-libc.sh)
libc_seconds=$((SECONDS - stage_start))
oabi_libc=$libc_prefix/bin/arm-unknown-linux-gnu-
oabi_frame=$out/oabi-newlib/pocket3d-frame
if configure oabi-newlib -DCONSOLE_TOOLCHAIN_PREFIX="$oabi_libc" -DPOCKET3D_APP=OFF -DPOCKET3D_FRAME_WRITER=ON &&
        build oabi-newlib; then
    check_flags oabi-newlib
    mapfile -t newlib_objects < <(objects_of "$out/oabi-newlib")
    for o in "${newlib_objects[@]}" "$oabi_frame"; do
        # e_flags: EABI version 0 (the top byte) is the old ABI; 0x200 is soft float
        flags=$(readelf -h "$o" | awk '/Flags:/ { sub(",", "", $2); print $2 }')
        (( (flags >> 24) == 0 && (flags & 0x200) != 0 )) || fault "${o#$out/}: not old-ABI soft float: flags $flags"
    done
    readelf -h "$oabi_frame" | grep -q 'Type:.*EXEC' && ! readelf -l "$oabi_frame" | grep -q INTERP ||
        fault "oabi-newlib: pocket3d-frame is not a static executable"
    # The linked program too: newlib, libstdc++, libgcc and libfloat included.
    python3 scripts/arm/armv4t_insns.py arm-linux-gnueabi-objdump "${newlib_objects[@]}" "$oabi_frame" ||
        fault "oabi-newlib: instructions the ARM920T lacks (above)"
    abi=$("${oabi_qemu[@]}" "$oabi_frame" --abi 2>&1) || true
    [ "$abi" = "struct {int; long long}: 12 bytes; 1.0: 00 00 f0 3f 00 00 00 00" ] ||
        fault "pocket3d-frame (old ABI) --abi: $abi"
    [ $faults -ne $before ] || echo "old ABI with newlib: ${#newlib_objects[@]} objects and pocket3d-frame (static)" \
        "old-ABI soft float (ELF flags), ${#asm_sources[@]} .S files assembled; under ${oabi_qemu[*]}: $abi"

    # The C and C++ library as a program uses it (scripts/arm/old_abi_libc_test.cpp says what it checks).
    lib_test=$out/oabi-newlib/old_abi_libc_test
    rm -rf "$out/libc-test-files" && mkdir -p "$out/libc-test-files"
    if "${oabi_libc}g++" -std=c++98 -O2 -Wall -Wextra -Werror -march=armv4t -mtune=arm920t -marm -mfloat-abi=soft \
            -static scripts/arm/old_abi_libc_test.cpp -o "$lib_test" 2>"$out/logs/libc-test.build"; then
        set +e
        "${oabi_qemu[@]}" "$lib_test" "$out/libc-test-files" >"$out/logs/libc-test.out" 2>&1
        status=$?
        set -e
        summary=$(grep -E '^[0-9]+ of [0-9]+ checks passed$' "$out/logs/libc-test.out" || true)
        if [ "$status" -ne 0 ] || [ -z "$summary" ] ||
                [ "$(tail -n 1 "$out/logs/libc-test.out")" != "static destructor ran" ]; then
            cat "$out/logs/libc-test.out"
            fault "the old-ABI library test failed under ${oabi_qemu[*]} (status $status; output above)"
        else
            echo "old-ABI C and C++ library (stdio to a file, open and stat, malloc, setjmp, float and double," \
                 "static constructor and destructor, throw): $summary"
        fi
    else
        cat "$out/logs/libc-test.build"
        fault "the old-ABI library test does not build"
    fi

    run_frame_jobs "$work/oabi" "$work/all-jobs" "${oabi_qemu[@]}" "$oabi_frame"
    compare_frames "$work/oabi" "$work/host" "$jobs_file" "pocket3d-frame (old ABI)"
    echo "old-ABI frames: $same of $(wc -l <"$jobs_file") identical (pocket3d-frame, GCC 4.1.2 with newlib, under" \
         "${oabi_qemu[*]} against the host's pocket3d-snap)"
    compare_repeats "$work/oabi" "$work/host" "$work/repeat-jobs" "pocket3d-frame (old ABI)"
    echo "old-ABI frames with --repeat 2: $repeat_same of $(wc -l <"$work/repeat-jobs") identical"
fi
echo "old ABI stage: $((SECONDS - stage_start)) s (of which the library: $libc_seconds s)"

if [ $faults -gt 0 ]; then
    echo "old-toolchain check: $faults fault(s)"
    exit 1
fi
echo "old-toolchain check: all passed"
