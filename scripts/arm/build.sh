#!/usr/bin/env bash
# Cross-builds pocket3d for the soft-float ARM target into build-arm/: the program, the snapshot tool and the
# tests. Installs the cross compiler and qemu when missing and unpacks the armel libraries into
# build-arm-sysroot/. Quiet when everything is already there. Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
sysroot=$root/build-arm-sysroot
build=$root/build-arm
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# ---- host tools
tools=(g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user cmake make dpkg-dev python3)
missing=()
for p in "${tools[@]}"; do installed "$p" || missing+=("$p"); done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    $sudo apt-get update -qq
    updated=1
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- sysroot: armel packages unpacked, not installed (multi-arch installs of armel do not resolve on this
# release). The runtime closure of what we link, then the development packages alone.
runtime=(libsdl1.2debian libpng16-16 zlib1g libstdc++6 libgcc-s1 libatomic1)
devel=(libsdl1.2-dev libpng-dev zlib1g-dev libgtest-dev libgmock-dev)
stamp=$sysroot/.packages
wanted="${runtime[*]} | ${devel[*]}"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    echo "preparing the armel sysroot in ${sysroot#$root/}/"
    if ! dpkg --print-foreign-architectures | grep -qx armel; then
        $sudo dpkg --add-architecture armel
        updated=0
    fi
    if [ $updated -eq 0 ] || ! apt-cache show libsdl1.2debian:armel >/dev/null 2>&1; then
        $sudo apt-get update -qq
    fi
    # Arch-independent packages come without the :armel suffix; libelogind0 is the alternative to
    # libsystemd0 and would clash with it.
    mapfile -t closure < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances "${runtime[@]/%/:armel}" |
        grep -v '^[ <]' | grep -v '^libelogind' | sort -u)
    rm -rf "$sysroot"
    mkdir -p "$sysroot/debs"
    (cd "$sysroot/debs" && apt-get download -qq "${closure[@]}" "${devel[@]/%/:armel}" >/dev/null)
    for deb in "$sysroot"/debs/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
    rm -rf "$sysroot/debs"
    # Absolute symlinks (libz.so -> /lib/...) must point into the sysroot, not at the host.
    find "$sysroot" -type l -lname '/*' | while read -r link; do
        ln -sfn "$sysroot$(readlink "$link")" "$link"
    done
    echo "$wanted" >"$stamp"
fi

# ---- configure and build
toolchain=$root/cmake/toolchains/armel-linux-gnueabi.cmake
# CMake reads a toolchain file's initial flags into a new cache only: a changed file needs a fresh configure.
if [ -f "$build/CMakeCache.txt" ] && [ "$toolchain" -nt "$build/CMakeCache.txt" ]; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
if [ ! -f "$build/CMakeCache.txt" ] || [ $# -gt 0 ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DPOCKET3D_BENCH=OFF -DPOCKET3D_TESTS=ON -DPOCKET3D_TOOLS=ON -DPOCKET3D_APP=ON "$@" >/dev/null
fi
# Only warnings and errors are shown; the whole log when the build fails.
log=$build/build.log
if ! cmake --build "$build" -j "$(nproc)" >"$log" 2>&1; then
    cat "$log"
    echo "ARM build failed" >&2
    exit 1
fi
grep -iE 'warning|error' "$log" || true
touch "$build/.built"   # what check.sh compares the sources with
