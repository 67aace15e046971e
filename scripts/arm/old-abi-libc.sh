#!/usr/bin/env bash
# Completes the old-ABI toolchain of scripts/arm/old-toolchain.sh (GCC 4.1.2, binutils 2.16.1, APCS, soft float,
# swi 0x900000+N) with a C library, so that it links and runs static programs. CI's stand-in for the console's
# own glibc, which nothing here has: no console binary links it. Built into one toolchain folder:
#   arm-unknown-linux-gnu/sys-root/usr  newlib 3.3.0 (Debian's newlib-source, installed here with apt-get) with
#                       libgloss's Linux start file (crt1.o) and system calls merged into libc.a; the changes these
#                       tools need are scripts/arm/newlib-patches/*.patch, each saying why. libfloat.a, the soft-float
#                       library that GCC 4.1.2's Linux driver links: its lib1funcs.asm / ieee754-*.S routines (its
#                       libgcc has none for this target). crti.o and crtn.o from its crti.asm / crtn.asm. All built
#                       with the old-ABI gcc and binutils of old-toolchain.sh, for ARMv4T.
#   bin/arm-unknown-linux-gnu-*  GCC 4.1.2 again from the same tarball and options, configured --with-newlib for
#                       this sys-root (its headers fixed against newlib's, not glibc's), with its libstdc++ for
#                       newlib (exceptions by setjmp/longjmp, as GCC 4.1's old ABI has them); old-toolchain.sh's
#                       binutils 2.16.1 beside it. `arm-unknown-linux-gnu-g++ -static` links with its stock specs;
#                       old-toolchain.sh's own gcc links C with --sysroot=<this>/arm-unknown-linux-gnu/sys-root.
# Usage: scripts/arm/old-abi-libc.sh [DIR]
#   DIR  where it goes (default: ${XDG_CACHE_HOME:-~/.cache}/pocket3d/old-abi-libc-KEY, KEY from newlib's and
#        GCC's archives, this script, the patches and the old toolchain's key). Kept when its key matches.
# Prints the toolchain's folder as its one line on stdout (progress on stderr): DIR/bin/arm-unknown-linux-gnu-g++.
# Needs what old-toolchain.sh needs (scripts/arm/build.sh first). At most 8 cores. Nothing goes into the repository.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
script=$root/scripts/arm/old-abi-libc.sh
patch_dir=$root/scripts/arm/newlib-patches
sources=${POCKET3D_OLD_TOOLCHAIN_SOURCES:-$(realpath -m "$root/../shared/toolchains")}
gcc_tar=$sources/gcc-4.1.2-c-c++.tar.xz
newlib_tar=/usr/src/newlib/newlib-3.3.0.tar.xz
t=arm-unknown-linux-gnu
cpu_flags="-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft"
say() { echo "old-abi-libc: $*" >&2; }

old=$(scripts/arm/old-toolchain.sh)

export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed newlib-source || ! installed patch; then
    say "installing newlib-source"
    for try in 1 2 3 4 5 6; do
        { $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq &&
          $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends newlib-source patch \
              >/dev/null; } && break
        [ $try -lt 6 ] || { say "apt-get failed"; exit 1; }
        say "apt-get failed (attempt $try); retrying in 20 s"
        sleep 20
    done
fi
[ -f "$newlib_tar" ] || { say "newlib-source has no $newlib_tar"; exit 2; }
[ -f "$gcc_tar" ] || { say "missing $gcc_tar (set POCKET3D_OLD_TOOLCHAIN_SOURCES to its folder)"; exit 2; }
mapfile -t patches < <(find "$patch_dir" -name '*.patch' | sort)

key=$( { sha256sum "$newlib_tar" "$gcc_tar" "$script" "${patches[@]}" | cut -d' ' -f1; cat "$old/.key"; } |
       sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pocket3d
if [ $# -ge 1 ]; then
    prefix=$(realpath -m "$1")
else
    prefix=$cache/old-abi-libc-$key
fi
case "$prefix/" in "$root"/*) say "$prefix is inside the repository"; exit 2 ;; esac
mkdir -p "$cache"
exec 9>"$cache/old-abi-libc.lock"
flock 9    # one build at a time; a second caller waits, then finds it done
if [ -f "$prefix/.key" ] && [ "$(cat "$prefix/.key")" = "$key" ]; then
    touch "$prefix/.key"   # in use: see the clean-up below
    echo "$prefix"
    exit 0
fi

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
build=$cache/old-abi-libc-build-$key
sysroot=$prefix/$t/sys-root
say "building newlib, libfloat and libstdc++ for $t into $prefix ($jobs cores; logs in $build)"
start=$(date +%s)
rm -rf "$build" "$prefix"
mkdir -p "$build/newlib" "$build/no-sysroot" "$prefix/bin" "$prefix/$t/bin" "$sysroot/usr/lib"
step() {
    local log=$build/$1.log
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        say "failed: $* (log: $log)"
        return 1
    fi
}

# ---- binutils 2.16.1: old-toolchain.sh's, copied (GCC finds them beside itself, in $t/bin)
for f in "$old/bin/$t"-*; do
    case "${f##*/}" in
        *-gcc* | *-g++ | *-c++ | *-cpp | *-gcov | *-gccbug | *-sdl-config) ;;
        *) cp -a "$f" "$prefix/bin/" ;;
    esac
done
for f in as ld ar nm objdump ranlib strip; do cp -a "$prefix/bin/$t-$f" "$prefix/$t/bin/$f"; done
cp -a "$old/$t/lib" "$prefix/$t/"

# ---- newlib and libgloss's Linux files, by the old-ABI gcc; no sys-root, so that no glibc header leaks in
tar -C "$build/newlib" --strip-components=1 -xJf "$newlib_tar"
for p in "${patches[@]}"; do
    step "patch-${p##*/}" patch -d "$build/newlib" -p1 --forward --no-backup-if-mismatch -i "$p"
done
tar -C "$build" -xJf "$gcc_tar"
target_tools=()
for f in AR AS LD NM RANLIB STRIP OBJDUMP; do
    target_tools+=("${f}_FOR_TARGET=$old/bin/$t-$(echo "$f" | tr 'A-Z' 'a-z')")
done
mkdir -p "$build/newlib-build"
# gas 2.16.1 types .init_array PROGBITS, not INIT_ARRAY, so newlib's configure finds none and builds no
# __libc_init_array, which the patched start file calls; ld 2.16.1's script gives its __init_array_* symbols.
(export libc_cv_initfinit_array=yes && cd "$build/newlib-build" &&
    step newlib-configure "$build/newlib/configure" --target=arm-none-elf --prefix="$build/newlib-install" \
        --disable-newlib-supplied-syscalls --disable-multilib --disable-nls --enable-newlib-long-time_t \
        --enable-newlib-io-long-long "CC_FOR_TARGET=$old/bin/$t-gcc --sysroot=$build/no-sysroot" \
        "${target_tools[@]}" "CFLAGS_FOR_TARGET=-O2 $cpu_flags" &&
    step newlib-make make -j"$jobs" all-target-newlib &&
    step newlib-install make install-target-newlib &&
    step libgloss-configure make configure-target-libgloss &&
    step libgloss-make make -C arm-none-elf/libgloss/arm linux-crt0.o libgloss-linux.a)
newlib_install=$build/newlib-install/arm-none-elf
cp -a "$newlib_install/include" "$sysroot/usr/include"
cp -a "$newlib_install/lib/libc.a" "$newlib_install/lib/libm.a" "$sysroot/usr/lib/"
cp -a "$build/newlib-build/arm-none-elf/libgloss/arm/linux-crt0.o" "$sysroot/usr/lib/crt1.o"
# The system calls in libc.a itself: GCC's stock link line names -lc and nothing of libgloss.
mkdir -p "$build/gloss"
(cd "$build/gloss" && "$old/bin/$t-ar" x "$build/newlib-build/arm-none-elf/libgloss/arm/libgloss-linux.a" &&
    "$old/bin/$t-ar" rs "$sysroot/usr/lib/libc.a" ./*.o)

# ---- libfloat.a: the soft-float parts of GCC 4.1.2's lib1funcs.asm (those t-arm-elf lists), crti.o, crtn.o
arm_src=$build/gcc-4.1.2/gcc/config/arm
float_parts=(negdf2 addsubdf3 muldivdf3 cmpdf2 unorddf2 fixdfsi fixunsdfsi truncdfsf2
             negsf2 addsubsf3 muldivsf3 cmpsf2 unordsf2 fixsfsi fixunssfsi)
mkdir -p "$build/float-parts"
for part in "${float_parts[@]}"; do
    "$old/bin/$t-gcc" --sysroot="$build/no-sysroot" $cpu_flags -c -DL_$part -x assembler-with-cpp \
        "$arm_src/lib1funcs.asm" -o "$build/float-parts/_$part.o"
done
"$old/bin/$t-ar" rcs "$sysroot/usr/lib/libfloat.a" "$build/float-parts"/*.o
for f in crti crtn; do
    "$old/bin/$t-gcc" --sysroot="$build/no-sysroot" $cpu_flags -c -x assembler-with-cpp "$arm_src/$f.asm" \
        -o "$sysroot/usr/lib/$f.o"
done

# ---- GCC 4.1.2 for newlib, and its libstdc++ (target-libiberty is left out: it clashes with newlib's strsignal)
# Host flags as old-toolchain.sh builds the same sources with: C89 inline, common symbols, GCC 12's new errors off.
host_cflags="-O2 -fgnu89-inline -fcommon -std=gnu89 -Wno-implicit-function-declaration -Wno-int-conversion"
host_cflags+=" -Wno-incompatible-pointer-types"
export CC=gcc CXX=g++ CFLAGS="$host_cflags" CXXFLAGS="-O2 -std=gnu++98"
export PATH=$prefix/bin:$PATH
mkdir -p "$build/gcc-build"
# As in old-toolchain.sh: the first make stops where gcc/ hands GCC 12's warning flags to the target's
# libgcc; the second goes on with plain -O2.
(cd "$build/gcc-build" &&
    step gcc-configure "$build/gcc-4.1.2/configure" --target=$t --prefix="$prefix" --with-sysroot="$sysroot" \
        --enable-languages=c,c++ --disable-nls --disable-multilib --disable-libmudflap --disable-libssp \
        --disable-shared --disable-threads --disable-libstdcxx-pch --enable-__cxa_atexit --with-newlib \
        --with-cpu=arm920t --with-float=soft --with-gnu-as --with-gnu-ld &&
    { make -j"$jobs" all-gcc MAKEINFO=true >"$build/gcc-make1.log" 2>&1 || true; } &&
    step gcc-make make -j"$jobs" all-gcc CFLAGS=-O2 MAKEINFO=true &&
    step gcc-install make install-gcc CFLAGS=-O2 MAKEINFO=true &&
    step libstdc++-configure make configure-target-libstdc++-v3 CFLAGS=-O2 MAKEINFO=true &&
    step libstdc++-make make -C $t/libstdc++-v3 -j"$jobs" CFLAGS=-O2 MAKEINFO=true &&
    step libstdc++-install make -C $t/libstdc++-v3 install CFLAGS=-O2 MAKEINFO=true)

# ---- what was built must link: C with float and double by both gcc drivers, C++ with a throw by g++
cat >"$build/float.c" <<'EOF'
#include <stdio.h>
int main(int argc, char **argv) { double d = argc * 0.5; float f = (float)d * 3.0f; printf("%g %g\n", d, f); return 0; }
EOF
printf '#include <string>\nint main() { try { throw std::string("x"); } catch (const std::string &s) { return 0; } }\n' \
    >"$build/throw.cpp"
"$prefix/bin/$t-gcc" -static "$build/float.c" -o "$build/float" &&
    "$old/bin/$t-gcc" --sysroot="$sysroot" -static "$build/float.c" -o "$build/float-old" &&
    "$prefix/bin/$t-g++" -static "$build/throw.cpp" -o "$build/throw" ||
    { say "a static old-ABI link fails"; exit 1; }
v=$("$prefix/bin/$t-g++" -dumpversion)
a=$(echo | "$prefix/bin/$t-gcc" -c -x assembler - -o /dev/null -Wa,--version 2>&1 | head -n 1)
[ "$v" = 4.1.2 ] && [[ "$a" == *" 2.16.1"* ]] || { say "compiler $v, assembler '$a'"; exit 1; }
echo "$key" >"$prefix/.key"
rm -rf "$build"
# Earlier keys' builds are no longer wanted once no checkout has used them for a day: another checkout of another
# version may still be building with its own.
if [ $# -eq 0 ]; then
    for d in "$cache"/old-abi-libc-*; do
        [ "$d" = "$prefix" ] || [ ! -d "$d" ] || [ -n "$(find "$d" "$d/.key" -maxdepth 0 -mmin -1440 2>/dev/null)" ] ||
            rm -rf "$d"
    done
fi
say "done in $(( $(date +%s) - start )) s"
echo "$prefix"
