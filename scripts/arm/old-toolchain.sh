#!/usr/bin/env bash
# Builds the console's generation of cross compilers from their release sources, binutils 2.16.1 and GCC 4.1.2
# (C, C++, libgcc, libstdc++), for ARMv4T soft float:
#   arm-linux-gnueabi-      EABI, linked against Debian's armel glibc and the SDL of build-arm-sysroot/; gas
#                           2.16.1 assembles, Debian's ld (binutils-arm-linux-gnueabi) links, since ld 2.16.1
#                           cannot read glibc 2.36's objects;
#   arm-unknown-linux-gnu-  the console's old ABI: compile and assemble (and ld -r) only, as no old-ABI C library
#                           exists here; glibc's headers and the EABI build's C++ headers stand in for its own.
# Usage: scripts/arm/old-toolchain.sh [DIR]
#   DIR  where the toolchain goes (default: ${XDG_CACHE_HOME:-~/.cache}/pocket3d/old-toolchain-KEY, KEY from the
#        archives' sha256, this script's and the armel glibc's version). Kept when its key matches: seconds.
# Prints the toolchain's folder as its one line on stdout (progress goes to stderr): DIR/bin/arm-linux-gnueabi-g++.
# Sources: ${POCKET3D_OLD_TOOLCHAIN_SOURCES:-../shared/toolchains beside the checkout}. Needs build-arm-sysroot/
# (scripts/arm/build.sh). At most 8 cores. Nothing of it goes into the repository.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
script=$root/scripts/arm/old-toolchain.sh
sources=${POCKET3D_OLD_TOOLCHAIN_SOURCES:-$(realpath -m "$root/../shared/toolchains")}
binutils_tar=$sources/binutils-2.16.1.tar.xz
gcc_tar=$sources/gcc-4.1.2-c-c++.tar.xz
armel=$root/build-arm-sysroot
eabi=arm-linux-gnueabi
oabi=arm-unknown-linux-gnu
say() { echo "old-toolchain: $*" >&2; }

for f in "$binutils_tar" "$gcc_tar"; do
    [ -f "$f" ] || { say "missing $f (set POCKET3D_OLD_TOOLCHAIN_SOURCES to its folder)"; exit 2; }
done
[ -f "$armel/.packages" ] || { say "missing $armel: run scripts/arm/build.sh first"; exit 2; }

# ---- host packages: what old sources need to build, and Debian's armel tools (glibc, ld, GCC 12's libgcc)
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# Other jobs may hold apt's or dpkg's lock for a while: wait for it, then retry.
apt_get() {
    local try
    for try in 1 2 3 4 5 6; do
        $sudo apt-get -o DPkg::Lock::Timeout=300 "$@" && return 0
        say "apt-get $1 failed (attempt $try); retrying in 20 s"
        sleep 20
    done
    return 1
}
tools=(gcc g++ make flex bison m4 xz-utils libgmp-dev libmpfr-dev libmpc-dev
       binutils-arm-linux-gnueabi gcc-arm-linux-gnueabi libc6-dev-armel-cross)
missing=()
for p in "${tools[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

gcc12_libgcc=$(arm-linux-gnueabi-gcc -print-libgcc-file-name)
glibc_version=$(dpkg-query -W -f='${Version}' libc6-dev-armel-cross)
key=$( { sha256sum "$binutils_tar" "$gcc_tar" "$script" | cut -d' ' -f1; echo "$glibc_version"; } |
       sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pocket3d
if [ $# -ge 1 ]; then
    prefix=$(realpath -m "$1")
else
    prefix=$cache/old-toolchain-$key
fi
case "$prefix/" in "$root"/*) say "$prefix is inside the repository"; exit 2 ;; esac
mkdir -p "$cache"
exec 9>"$cache/old-toolchain.lock"
flock 9    # one build at a time; a second caller waits, then finds it done

# The sys-roots follow their inputs: SDL comes from build-arm-sysroot/, which build.sh may redo. They are made
# again only when those inputs changed, in new folders swapped in at the end, so that a second checkout's run
# never pulls them from under a build that is using them.
sysroot_inputs() {
    echo "$glibc_version"
    declare -f make_sysroots_into
    (cd "$armel" && { find usr/include/SDL -type f; ls -d usr/lib/$eabi/libSDL*; echo usr/bin/sdl-config; } |
        LC_ALL=C sort | while read -r f; do echo "$f"; cat "$f"; done)
}
make_sysroots() {
    local stamp
    stamp=$(sysroot_inputs | sha256sum | cut -c1-16)
    if [ -d "$prefix/$eabi/sys-root" ] && [ -d "$prefix/$oabi/sys-root" ] &&
       [ "$(cat "$prefix/.sysroots" 2>/dev/null)" = "$stamp" ]; then
        return 0
    fi
    make_sysroots_into "$prefix/$eabi/sys-root.new" "$prefix/$oabi/sys-root.new"
    local d
    for d in "$prefix/$eabi/sys-root" "$prefix/$oabi/sys-root"; do
        rm -rf "$d.old"
        if [ -e "$d" ]; then mv "$d" "$d.old"; fi
        mv "$d.new" "$d"
        rm -rf "$d.old"
    done
    for d in $eabi $oabi; do mv "$prefix/bin/$d-sdl-config.new" "$prefix/bin/$d-sdl-config"; done
    echo "$stamp" >"$prefix/.sysroots"
}
# Writes the two sys-roots into $1 and $2 (each named for where it ends up, $prefix/TARGET/sys-root, plus .new).
make_sysroots_into() {
    local s=$1 o=$2 f
    local final_s=${s%.new} final_o=${o%.new}
    rm -rf "$s" "$o"
    mkdir -p "$s/usr/lib" "$s/lib" "$o/usr"
    # glibc without GCC 12's own C++ headers and runtime libraries
    cp -a /usr/$eabi/include "$s/usr/include"
    rm -rf "$s/usr/include/c++"
    for f in /usr/$eabi/lib/*; do
        case "${f##*/}" in
            libstdc++* | libsupc++* | libgcc_s* | libatomic* | libasan* | libubsan* | libgomp* | liblsan* | libtsan*) ;;
            *) cp -a "$f" "$s/usr/lib/" ;;
        esac
    done
    # glibc's linker scripts (libc.so and friends) name the cross tree's absolute folders
    for f in "$s"/usr/lib/*.so; do
        if [ -f "$f" ] && [ ! -L "$f" ] && grep -q 'GNU ld script' "$f"; then
            sed -i "s|/usr/$eabi/lib/|/usr/lib/|g" "$f"
        fi
    done
    ln -s ../usr/lib/ld-linux.so.3 "$s/lib/ld-linux.so.3"
    # SDL 1.2 as a console toolchain carries it: headers, libraries and an sdl-config naming this tree
    cp -a "$armel/usr/include/SDL" "$s/usr/include/"
    cp -a "$armel"/usr/lib/$eabi/libSDL* "$s/usr/lib/"
    sed -e "s|^prefix=/usr$|prefix=$final_s/usr|" -e "s|lib/$eabi|lib|g" "$armel/usr/bin/sdl-config" \
        >"$prefix/bin/$eabi-sdl-config.new"
    # The old ABI compiles against the same headers (the kernel's and glibc's choose by __ARM_EABI__).
    ln -s ../../../$eabi/sys-root/usr/include "$o/usr/include"
    sed -e "s|^prefix=/usr$|prefix=$final_o/usr|" -e "s|lib/$eabi|lib|g" "$armel/usr/bin/sdl-config" \
        >"$prefix/bin/$oabi-sdl-config.new"
    chmod +x "$prefix/bin/$eabi-sdl-config.new" "$prefix/bin/$oabi-sdl-config.new"
}

if [ -f "$prefix/.key" ] && [ "$(cat "$prefix/.key")" = "$key" ]; then
    make_sysroots
    touch "$prefix/.key"   # in use: see the clean-up below
    echo "$prefix"
    exit 0
fi

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
build=$cache/old-toolchain-build-$key
say "building binutils 2.16.1 and GCC 4.1.2 for $eabi and $oabi into $prefix ($jobs cores; logs in $build)"
start=$(date +%s)
rm -rf "$build" "$prefix"
mkdir -p "$build" "$prefix/bin"
tar -C "$build" -xJf "$binutils_tar"
tar -C "$build" -xJf "$gcc_tar"

# Old sources under GCC 12: C89 inline and common symbols, and the warnings that GCC 12 made errors.
host_cflags="-O2 -fgnu89-inline -fcommon -std=gnu89 -Wno-implicit-function-declaration -Wno-int-conversion"
host_cflags+=" -Wno-incompatible-pointer-types"
export CC=gcc CXX=g++ CFLAGS="$host_cflags" CXXFLAGS="-O2 -std=gnu++98"
export PATH=$prefix/bin:$PATH
step() {
    local log=$build/$1.log
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        say "failed: $* (log: $log)"
        return 1
    fi
}

for t in $eabi $oabi; do
    mkdir -p "$build/binutils-$t"
    (cd "$build/binutils-$t" &&
        step binutils-$t-configure "$build/binutils-2.16.1/configure" --target=$t --prefix="$prefix" \
            --with-sysroot="$prefix/$t/sys-root" --disable-werror --disable-nls &&
        step binutils-$t-make make -j"$jobs" MAKEINFO=true &&
        step binutils-$t-install make install MAKEINFO=true)
done
make_sysroots
# The EABI link goes to Debian's ld (ld 2.16.1 stays beside it). GCC 4.1 marks no object's stack
# non-executable, as ld 2.16 expected; the newer ld would warn about each, so it is told that this is known.
mv "$prefix/bin/$eabi-ld" "$prefix/bin/$eabi-ld-2.16.1"
rm -f "$prefix/$eabi/bin/ld"
printf '#!/bin/sh\nexec /usr/bin/%s-ld --no-warn-execstack "$@"\n' $eabi >"$prefix/bin/$eabi-ld"
chmod +x "$prefix/bin/$eabi-ld"
ln -s ../../bin/$eabi-ld "$prefix/$eabi/bin/ld"

gcc_configure() {
    local t=$1
    shift
    "$build/gcc-4.1.2/configure" --target=$t --prefix="$prefix" --with-sysroot="$prefix/$t/sys-root" \
        --enable-languages=c,c++ --disable-nls --disable-multilib --disable-libmudflap --disable-libssp \
        --disable-shared --enable-threads=posix --enable-__cxa_atexit --with-float=soft --with-gnu-as \
        --with-gnu-ld "$@"
}
for t in $eabi $oabi; do
    if [ $t = $eabi ]; then cpu=--with-arch=armv4t; else cpu=--with-cpu=arm920t; fi
    mkdir -p "$build/gcc-$t"
    # gcc/ hands the host CFLAGS on to the target's crtstuff and libgcc, where GCC 4.1.2 rejects GCC 12's
    # warning flags: the first make stops there, the second goes on with plain -O2.
    (cd "$build/gcc-$t" &&
        step gcc-$t-configure gcc_configure $t $cpu &&
        { make -j"$jobs" all-gcc MAKEINFO=true >"$build/gcc-$t-make1.log" 2>&1 || true; } &&
        step gcc-$t-make make -j"$jobs" all-gcc CFLAGS=-O2 MAKEINFO=true &&
        step gcc-$t-install make install-gcc CFLAGS=-O2 MAKEINFO=true &&
        if [ $t = $eabi ]; then
            step libstdc++-$t-make make -j"$jobs" all-target-libstdc++-v3 CFLAGS=-O2 MAKEINFO=true &&
            step libstdc++-$t-install make install-target-libstdc++-v3 CFLAGS=-O2 MAKEINFO=true
        fi)
done

# glibc 2.36's libc.a calls __sync_* helpers that libgcc gained only in GCC 4.4: GCC 12's, used inside libc only.
libgcc=$prefix/lib/gcc/$eabi/4.1.2/libgcc.a
# Debian's ar, by its full path: ar 2.16.1 (first on PATH now) cannot read that object to index it.
(cd "$build" && /usr/bin/$eabi-ar x "$gcc12_libgcc" linux-atomic.o && /usr/bin/$eabi-ar rs "$libgcc" linux-atomic.o)
# The old ABI's C++ headers: the EABI build's (the library's target-specific ones choose by __ARM_EABI__ too).
cxx=$prefix/include/c++/4.1.2
[ -d "$cxx/$eabi" ] || { say "no C++ headers in $cxx/$eabi"; exit 1; }
cp -a "$cxx/$eabi" "$cxx/$oabi"

# What was built must be what it says: GCC 4.1.2 with gas 2.16.1 behind it, for both targets.
for t in $eabi $oabi; do
    v=$("$prefix/bin/$t-g++" -dumpversion)
    a=$(echo | "$prefix/bin/$t-gcc" -c -x assembler - -o /dev/null -Wa,--version 2>&1 | head -n 1)
    [ "$v" = 4.1.2 ] && [[ "$a" == *" 2.16.1"* ]] || { say "$t: compiler $v, assembler '$a'"; exit 1; }
done
echo 'int main() { return 0; }' >"$build/empty.cpp"
"$prefix/bin/$eabi-g++" -static "$build/empty.cpp" -o "$build/empty" || { say "a static EABI link fails"; exit 1; }
echo "$key" >"$prefix/.key"
rm -rf "$build"
# Earlier keys' toolchains in the cache are no longer wanted once no checkout has used them for a day: another
# checkout of another version may still be building with its own.
if [ $# -eq 0 ]; then
    for d in "$cache"/old-toolchain-*; do
        [ "$d" = "$prefix" ] || [ ! -d "$d" ] || [ -n "$(find "$d" "$d/.key" -maxdepth 0 -mmin -1440 2>/dev/null)" ] ||
            rm -rf "$d"
    done
fi
say "done in $(( $(date +%s) - start )) s"
echo "$prefix"
