#!/usr/bin/env bash
# Builds the package an owner copies to the card: build-package/pocket3d-<version>-gp2x.zip, holding a folder
# pocket3d/ with pocket3d.gpe (linked statically), porsche.3do and readme.txt; then checks what it wrote and
# starts the .gpe under qemu where it can.
# Usage: scripts/arm/package.sh [TOOLCHAIN_PREFIX [CMAKE_OPTION ...]]
#   TOOLCHAIN_PREFIX  an owner's console toolchain, the compilers' path up to "gcc"/"g++" (for Open2x:
#                     /opt/open2x/gcc-4.1.1-glibc-2.3.6/bin/arm-open2x-linux-); SDL 1.2 comes from its tree, as
#                     cmake/toolchains/open2x-console.cmake finds it. That is the build a console runs.
#   CMAKE_OPTION      passed to cmake's configure step, e.g. -DCONSOLE_WIZ=ON or -DCONSOLE_SYSROOT=DIR.
#   (none)            GCC 4.1.2 for EABI from scripts/arm/old-toolchain.sh (cached), Debian's armel glibc and a
#                     stock SDL 1.2.15 built by scripts/arm/console-sdl.sh. It does NOT link the console's own SDL
#                     and C library, and a GP2X F100/F200 (Linux 2.4, old ABI) cannot run it: it shows that the
#                     package builds and starts (under qemu), nothing more. Needs the armel sysroot of
#                     scripts/arm/build.sh, which it runs when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/build-package
case "${1:-}" in
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "package: unknown option '$1' (usage: scripts/arm/package.sh [TOOLCHAIN_PREFIX [CMAKE_OPTION ...]])" >&2
        exit 2 ;;
esac
say() { echo "package: $*"; }
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

# ---- the toolchain, and where SDL comes from
cmake_extra=()
if [ $# -ge 1 ]; then
    prefix=$1
    shift
    cmake_extra=("$@")
    own=1
    [ -x "${prefix}g++" ] || { echo "package: no compiler at ${prefix}g++" >&2; exit 2; }
else
    own=0
    if [ ! -f "$root/build-arm-sysroot/.packages" ]; then
        say "the default toolchain needs the armel sysroot: running scripts/arm/build.sh first"
        scripts/arm/build.sh
    fi
    prefix=$(scripts/arm/old-toolchain.sh)/bin/arm-linux-gnueabi-
    sdl=$(scripts/arm/console-sdl.sh "$prefix")
    cmake_extra=(-DCONSOLE_SDL_CONFIG="$sdl/bin/sdl-config")
fi
compiler="$("${prefix}g++" -dumpmachine) GCC $("${prefix}g++" -dumpversion)"
say "toolchain: ${prefix} ($compiler)"

# ---- pocket3d.gpe: the console variant, static, stripped (-s: the linker strips, whatever binutils it is)
rm -rf "$out"
mkdir -p "$out"
if ! cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/open2x-console.cmake" -DCONSOLE_TOOLCHAIN_PREFIX="$prefix" \
        -DCONSOLE_STATIC=ON -DPOCKET3D_FRAME_WRITER=OFF -DCMAKE_EXE_LINKER_FLAGS=-s "${cmake_extra[@]}" \
        >"$out/configure.log" 2>&1; then
    cat "$out/configure.log"
    echo "package: configure failed (the toolchain's tree must hold SDL 1.2: docs/console.md)" >&2
    exit 1
fi
if ! cmake --build "$out/build" -j "$(nproc)" >"$out/build.log" 2>&1; then
    cat "$out/build.log"
    echo "package: build failed" >&2
    exit 1
fi
gpe=$out/build/pocket3d.gpe
version=$(sed -n 's/^#define POCKET3D_VERSION "\(.*\)"$/\1/p' "$out/build/generated/pocket3d_version.h")
[ -n "$version" ] || { echo "package: no version in the build" >&2; exit 1; }
sdl_config=$(sed -n 's/^CONSOLE_SDL_CONFIG:[A-Z]*=//p' "$out/build/CMakeCache.txt")
sdl_library=$(sed -n 's/^SDL_LIBRARY:[A-Z]*=//p' "$out/build/CMakeCache.txt")
if [ -n "$sdl_config" ]; then
    sdl_used="SDL $("$sdl_config" --version) through $sdl_config"
else
    sdl_used="SDL from $sdl_library (no sdl-config)"
fi

flags=$(readelf -h "$gpe" | sed -n 's/^ *Flags: *//p')
readelf -h "$gpe" | grep -q 'Machine:.*ARM' || fault "pocket3d.gpe is not an ARM program"
if readelf -l "$gpe" | grep -q INTERP || readelf -d "$gpe" 2>/dev/null | grep -q NEEDED; then
    fault "pocket3d.gpe is not linked statically"
fi
case "$flags" in
    *EABI*) abi="ARM EABI" ;;
    *) abi="the old ARM ABI" ;;
esac
[[ "$flags" == *soft-float* || "$flags" == *"software FP"* ]] || fault "pocket3d.gpe is not soft float (ELF flags: $flags)"
say "pocket3d.gpe: $(stat -c %s "$gpe") bytes, static, $abi ($flags), $sdl_used"

# ---- under qemu: --version, then a plain start: no joystick here, so the set-up failure line, which must be
# written before the hand-over to the menu (qemu's -strace shows the order of the two system calls)
ran="not started under qemu (no qemu-arm)"
if command -v qemu-arm >/dev/null; then
    run=$out/run
    mkdir -p "$run"
    cp "$gpe" "$root/data/porsche.3do" "$run/"
    set +e
    got=$(cd "$run" && timeout 60 qemu-arm -cpu arm946 ./pocket3d.gpe --version 2>&1)
    (cd "$run" && SDL_VIDEODRIVER=dummy timeout 60 qemu-arm -cpu arm946 -strace ./pocket3d.gpe) \
        >"$run/start.out" 2>"$run/start.err"
    status=$?
    set -e
    line=$(grep -o 'pocket3d: .* failed: .*' "$run/start.err" | head -n 1 || true)
    said_at=$(grep -n 'pocket3d: .* failed: ' "$run/start.err" | head -n 1 | cut -d: -f1 || true)
    menu_at=$(grep -n 'chdir("/usr/gp2x")' "$run/start.err" | head -n 1 | cut -d: -f1 || true)
    problems=()
    [ "$got" = "pocket3d $version" ] || problems+=("--version printed '$got'")
    [ "$status" -eq 1 ] || problems+=("a plain start ended with status $status, not 1")
    if [ -z "$line" ]; then
        problems+=("a plain start said no set-up failure line")
    elif [ $own -eq 0 ] && [[ "$line" != "pocket3d: SDL_JoystickOpen (joystick 0) failed: "* ]]; then
        problems+=("a plain start said '$line', not the joystick's line")
    fi
    [ -n "$menu_at" ] && [ -n "$said_at" ] && [ "$said_at" -lt "$menu_at" ] ||
        problems+=("the line was not written before the hand-over to the menu (chdir /usr/gp2x)")
    if [ ${#problems[@]} -eq 0 ]; then
        ran="started under qemu-arm -cpu arm946: --version printed '$got'; started plainly (SDL_VIDEODRIVER=dummy, no joystick) it said '$line' before handing over to the menu, status 1"
    elif [ $own -eq 0 ]; then
        for p in "${problems[@]}"; do fault "under qemu: $p (log: ${run#$root/}/start.err)"; done
    else
        ran="under qemu-arm -cpu arm946: ${problems[*]} (qemu may not run this toolchain's programs; log: ${run#$root/}/start.err)"
    fi
fi
say "$ran"

# ---- readme.txt
# The frame rates docs/console.md gives for the GCC 4.1.2 build, the figures in bold of its first table.
rates=$(awk '
    /^The build owners run, GCC 4\.1\.2/ { on = 1; next }
    on && !table && /^$/ { next }
    on && /^\| model/ { table = 1; printf "%-10s %7s %10s %6s %8s %12s\n", "", "points", "wireframe", "flat", "Gouraud", "environment"; next }
    on && /^\| ---/ { next }
    on && /^\| / {
        split($0, cell, "|")
        name = cell[2]; gsub(/^ +| +$/, "", name); sub(/-/, " ", name)
        row = sprintf("%-10s", name); w[3] = 7; w[4] = 10; w[5] = 6; w[6] = 8; w[7] = 12
        for (i = 3; i <= 7; i++) {
            fps = match(cell[i], /\*\*[0-9]+\*\*/) ? substr(cell[i], RSTART + 2, RLENGTH - 4) : "?"
            row = row sprintf(" %" w[i] "s", fps)
        }
        print row; next
    }
    on { exit }' docs/console.md)
[ "$(printf '%s\n' "$rates" | grep -cE '^(cube|face mask|cow|teapot|bust|car) +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+$')" -eq 6 ] ||
    { echo "package: no GCC 4.1.2 frame table in docs/console.md (its heading or layout changed?)" >&2; exit 1; }
commit=$(git -C "$root" rev-parse HEAD 2>/dev/null || echo "unknown")
[ -z "$(git -C "$root" status --porcelain 2>/dev/null)" ] || commit="$commit, with changes not committed"
if [ $own -eq 0 ]; then
    glibc=$(dpkg-query -W -f='${Version}' libc6-dev-armel-cross 2>/dev/null || echo "?")
    warning="NOT FOR A CONSOLE AS IT IS. This pocket3d.gpe does not link the console's
own SDL and C library. scripts/arm/package.sh built it without a toolchain
prefix: with GCC 4.1.2 for ARM EABI, statically against Debian's armel glibc
($glibc) and a stock SDL 1.2.15 built from Debian's source (fbcon and
dummy video, no audio). A GP2X F100/F200 cannot run it: its Linux 2.4 kernel
runs only old-ABI programs, this glibc wants Linux 3.2 or later, and stock
SDL has no driver for the console's buttons. It has only been started under
qemu. For a pocket3d.gpe the console runs, build the package with your own
old-ABI toolchain, one that carries the console's SDL (Open2x's, say):
  scripts/arm/package.sh /opt/open2x/gcc-4.1.1-glibc-2.3.6/bin/arm-open2x-linux-

"
    build_note="GCC 4.1.2 (arm-linux-gnueabi), Debian's glibc $glibc, SDL 1.2.15, all
linked statically. SDL 1.2 is under the LGPL 2.1: its source is Debian's
libsdl1.2 source package (apt-get source libsdl1.2), its options in
scripts/arm/console-sdl.sh."
else
    warning=""
    build_note="Built with ${prefix}
($compiler) and the SDL 1.2 in that toolchain's tree ($sdl_used),
linked statically, $abi. The project itself has never run pocket3d on a
console; it checks its frames under qemu only (docs/console.md)."
fi
cat >"$out/readme.txt" <<EOF
pocket3d $version for the GP2X
$(printf '%*s' $((${#version} + 22)) '' | tr ' ' '=')

${warning}A real-time software 3D renderer: one of six rotating models (a cube, a face
mask, a cow, a teapot, a head-and-shoulders bust and a sports car read from
porsche.3do) in one of five render modes (points, wireframe, flat, Gouraud,
environment-mapped), every pixel computed in integer fixed point, with an
"FPS = n" readout in the top left corner.

Installing
  Copy the folder pocket3d/ (pocket3d.gpe, porsche.3do, this file) onto the
  SD card and start pocket3d.gpe from the menu. porsche.3do must stay in the
  same folder: the car is read from ./porsche.3do. A damaged or missing one
  leaves the car empty and says why on the screen, under the readout, for the
  first five seconds.

Buttons
  L / R         next / previous model
  B / A         next / previous render mode
  Select        the watertight edge walk on or off
  Start         quit
  The d-pad does nothing.

Back to the menu
  Start quits and hands back to the menu (/usr/gp2x/gp2xmenu). When the screen
  or the buttons cannot be set up, it writes one line to stderr and hands back
  to the menu at once.

Frame rates
  Frames per second at 200 MHz in the default edge walk, the screen uncached
  and unbuffered as the console maps it. Not measured on a console: the
  project's cycle model of the ARM920T (line fill 24 cycles) on the frames of
  the GCC 4.1.2 build, as docs/console.md gives them
  (scripts/arm/cycle-table.sh --gcc-4.1.2; the watertight walk's are there).

$(printf '%s\n' "$rates" | sed 's/^/  /')

This build
  pocket3d $version, built by scripts/arm/package.sh.
$(printf '%s\n' "$build_note" | sed 's/^/  /')

Source
  The pocket3d repository, commit
  $commit.
  To build it for the console: docs/console.md there (an owner's checklist).
EOF

# ---- the zip, and a look at what is in it
zip=$out/pocket3d-$version-gp2x.zip
mkdir -p "$out/pocket3d"
cp "$gpe" "$root/data/porsche.3do" "$out/readme.txt" "$out/pocket3d/"
(cd "$out" && python3 - "$zip" pocket3d <<'PY'
import os, sys, zipfile
archive, folder = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    z.write(folder, folder + "/")
    for name in ("pocket3d.gpe", "porsche.3do", "readme.txt"):
        z.write(os.path.join(folder, name), folder + "/" + name)
PY
)
check=$(python3 - "$zip" "$gpe" "$root/data/porsche.3do" "$out/readme.txt" "$version" <<'PY'
import stat, sys, zipfile
archive, gpe, car, readme, version = sys.argv[1:]
want = {"pocket3d/pocket3d.gpe": gpe, "pocket3d/porsche.3do": car, "pocket3d/readme.txt": readme}
with zipfile.ZipFile(archive) as z:
    if z.testzip() is not None:
        print("a damaged member: " + z.testzip())
    names = sorted(i.filename for i in z.infolist() if not i.is_dir())
    if names != sorted(want):
        print("it holds " + " ".join(names) + ", not " + " ".join(sorted(want)))
    for name, path in want.items():
        if name in names and z.read(name) != open(path, "rb").read():
            print(name + " differs from " + path)
    if "pocket3d/pocket3d.gpe" in names and not (z.getinfo("pocket3d/pocket3d.gpe").external_attr >> 16) & stat.S_IXUSR:
        print("pocket3d.gpe is not marked executable")
    text = z.read("pocket3d/readme.txt").decode() if "pocket3d/readme.txt" in names else ""
    for needed in ("pocket3d " + version, "Start", "L / R", "Frame rates", "commit"):
        if needed not in text:
            print("readme.txt does not say '" + needed + "'")
PY
)
[ -z "$check" ] || while read -r problem; do fault "the zip: $problem"; done <<<"$check"

if [ $own -eq 0 ]; then
    echo
    echo "NOT FOR A CONSOLE AS IT IS: this pocket3d.gpe does not link the console's own SDL and C library"
    echo "(GCC 4.1.2, EABI, Debian's glibc 2.36, stock SDL 1.2.15): a GP2X F100/F200 with its 2.4 kernel cannot"
    echo "run it. Build the real one with your old-ABI toolchain: scripts/arm/package.sh PREFIX (docs/console.md)."
fi
[ $faults -eq 0 ] || { echo "package: $faults fault(s)"; exit 1; }
say "${zip#$root/}: pocket3d/ with pocket3d.gpe, porsche.3do, readme.txt ($(stat -c %s "$zip") bytes)"
