#!/usr/bin/env bash
# The console build as an owner runs it, with Debian's armel GCC standing in for the console's own GCC 4.x
# toolchain: configures build-console/ through cmake/toolchains/open2x-console.cmake, builds pocket3d.gpe as
# C++98, checks that it is ARMv4T code without floating-point hardware, and starts it under qemu, where the
# console variant must stop at the missing joystick with one line and status 1.
# Debian's armel libraries are EABI and dynamic (its libSDL.a needs audio libraries with no static form), so
# the stand-in links dynamically (CONSOLE_STATIC=OFF) against the sysroot that scripts/arm/build.sh prepares;
# /usr/bin/sdl-config is the host's, so SDL is looked up in the sysroot instead (CONSOLE_SDL_CONFIG empty).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sysroot=$root/build-arm-sysroot
build=$root/build-console
triplet=arm-linux-gnueabi
[ -f "$sysroot/.packages" ] || { echo "missing $sysroot: run scripts/arm/build.sh first" >&2; exit 2; }
lib_dirs="$sysroot/usr/lib/$triplet:$sysroot/lib/$triplet:$sysroot/usr/lib/$triplet/pulseaudio"
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/open2x-console.cmake" \
      -DCONSOLE_TOOLCHAIN_PREFIX="/usr/bin/$triplet-" -DCONSOLE_SYSROOT="$sysroot" -DCONSOLE_STATIC=OFF \
      -DCONSOLE_SDL_CONFIG= \
      -DPOCKET3D_STRICT=ON -DCMAKE_EXE_LINKER_FLAGS="-Wl,-rpath-link,$lib_dirs" >/dev/null
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    echo "console build failed" >&2
    exit 1
fi
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }
gpe=$build/pocket3d.gpe
[ -x "$gpe" ] || fault "no $gpe"
[ -f "$build/porsche.3do" ] || fault "no porsche.3do beside pocket3d.gpe"
grep -q -- '-std=c++98' "$build/CMakeFiles/pocket3d_raster.dir/flags.make" || fault "the core is not compiled as C++98"
grep -q -- '-std=c++98' "$build/CMakeFiles/pocket3d.dir/flags.make" || fault "the program is not compiled as C++98"
# Our own objects (Debian's libraries are v5TE): v4T, no FP attributes.
for o in $(find "$build" -name '*.o'); do
    attrs=$(readelf -A "$o")
    grep -q 'Tag_CPU_arch: v4T$' <<<"$attrs" || fault "${o#$root/}: not ARMv4T"
    grep -qE 'Tag_(FP_arch|VFP_arch|ABI_VFP_args|ABI_HardFP_use)' <<<"$attrs" && fault "${o#$root/}: FP hardware attributes"
done
readelf -h "$gpe" | grep -q 'Flags:.*soft-float' || fault "pocket3d.gpe is not soft-float ($(readelf -h "$gpe" | grep Flags))"
# Started without a joystick: the console variant tries the menu, then says why in one line.
set +e
(cd "$build" && SDL_VIDEODRIVER=dummy timeout 60 qemu-arm -cpu arm946 -L "$sysroot" ./pocket3d.gpe) \
    >"$build/run.out" 2>"$build/run.err"
status=$?
set -e
[ "$status" -eq 1 ] || fault "under qemu: status $status, want 1"
[ "$(wc -l <"$build/run.err")" -eq 1 ] && grep -q '^pocket3d: SDL_JoystickOpen (joystick 0) failed' "$build/run.err" ||
    fault "under qemu: want one line about joystick 0, got: $(cat "$build/run.err")"
echo "console build: $(basename "$gpe") $(stat -c %s "$gpe") bytes, C++98, ARMv4T soft-float;" \
     "under qemu: $(cat "$build/run.err")"
[ $faults -eq 0 ] || { echo "console build: $faults faults" >&2; exit 1; }
