#!/usr/bin/env bash
# Builds SDL 1.2.15 from Debian's source package (libsdl1.2) with a cross toolchain, as a static library with only
# the fbcon and dummy video drivers, the Linux joystick driver and no audio, CD-ROM, threads or shared-object
# loading: what a fully static pocket3d.gpe can link (Debian's own libSDL.a needs audio and X libraries that have
# no static form). Stock SDL 1.2 has no driver for the GP2X's buttons (the console's own SDL reads them from
# /dev/GPIO), so this SDL is for building and starting the program here, not for a console.
# Usage: scripts/arm/console-sdl.sh TOOLCHAIN_PREFIX
#   TOOLCHAIN_PREFIX  the compilers' path up to "gcc", e.g. ~/.cache/pocket3d/old-toolchain-KEY/bin/arm-linux-gnueabi-
# Prints the installed SDL's folder as its one line on stdout (bin/sdl-config, include/SDL/, lib/libSDL.a);
# progress goes to stderr. Kept in ${XDG_CACHE_HOME:-~/.cache}/pocket3d/console-sdl-KEY/, KEY from the source
# package's version, this script and the compiler: seconds when it is there, about 20 s when not.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/arm/console-sdl.sh TOOLCHAIN_PREFIX" >&2; exit 2; }
prefix=$1
script=$(realpath "$0")
say() { echo "console-sdl: $*" >&2; }
cc=${prefix}gcc
[ -x "$cc" ] || { say "no compiler at $cc"; exit 2; }
host=$(basename "$prefix")
host=${host%-}

export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in dpkg-dev make xz-utils; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
    $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# apt-get source needs a deb-src entry: the same archive as the binary packages (as tools/qemu-insn-plugin does).
if ! apt-get source --download-only --print-uris libsdl1.2 >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
            $sudo tee /etc/apt/sources.list.d/pocket3d-deb-src.sources >/dev/null
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/pocket3d-deb-src.list >/dev/null
    fi
    $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
fi
# The source package's version: the .dsc apt would fetch names it.
dsc=$(apt-get source --download-only --print-uris libsdl1.2 2>/dev/null | awk -F"'" '/\.dsc/ { print $2 }' | head -n 1)
[ -n "$dsc" ] || { say "apt-get cannot find the source package libsdl1.2"; exit 1; }
version=${dsc##*/}
version=${version%.dsc}
version=${version//%2b/+}

key=$( { echo "$version"; sha256sum "$script" | cut -d' ' -f1; realpath "$cc"; "$cc" -v 2>&1 | tail -n 1; } |
       sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/pocket3d
out=$cache/console-sdl-$key
mkdir -p "$cache"
exec 9>"$cache/console-sdl.lock"
flock 9
if [ -f "$out/.key" ] && [ "$(cat "$out/.key")" = "$key" ]; then
    echo "$out"
    exit 0
fi

work=$cache/console-sdl-build-$key
rm -rf "$work" "$out"
mkdir -p "$work"
start=$(date +%s)
say "building $version for $host with $("$cc" -dumpversion 2>/dev/null || echo '?') into $out"
(cd "$work" && apt-get source -qq --download-only libsdl1.2 >/dev/null 2>&1)
# Debian's source with Debian's patches applied (its fixes of the BMP and WAV readers among them).
(cd "$work" && dpkg-source -x ./*.dsc src >/dev/null 2>&1) ||
    { say "could not unpack the source package in $work"; exit 1; }
mkdir -p "$work/build"
cpu_flags="-O2 -march=armv4t -mtune=arm920t -marm -mfloat-abi=soft"
log=$work/build.log
if ! (cd "$work/build" &&
      ../src/configure --host="$host" --prefix="$out" CC="$cc" AR="${prefix}ar" RANLIB="${prefix}ranlib" \
          STRIP="${prefix}strip" CFLAGS="$cpu_flags" \
          --disable-shared --enable-static --disable-rpath \
          --enable-video-fbcon --enable-video-dummy --disable-video-x11 --disable-video-dga \
          --disable-video-directfb --disable-video-svga --disable-video-ps2gs --disable-video-ps3 \
          --disable-video-opengl --disable-input-tslib \
          --disable-audio --disable-cdrom --disable-threads --disable-loadso --disable-assembly &&
      make -j"$(nproc)" && make install) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    say "failed (log: $log)"
    exit 1
fi
[ -f "$out/lib/libSDL.a" ] && [ -x "$out/bin/sdl-config" ] || { say "no libSDL.a or sdl-config in $out"; exit 1; }
echo "$key" >"$out/.key"
rm -rf "$work"
say "done in $(( $(date +%s) - start )) s"
echo "$out"
