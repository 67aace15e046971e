#!/usr/bin/env bash
# Builds libinsn_count.so, libcycle_model.so and libalign_check.so into build-arm/qemu-insn-plugin/ (or $1) against
# qemu-plugin.h from Debian's qemu source package, fetched here and not kept in the repository (the header is GPL).
# Quiet when up to date.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-arm/qemu-insn-plugin}
src=$root/build-arm-qemu-src
header=$src/include/qemu-plugin.h
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
mkdir -p "$out"

if [ ! -f "$header" ]; then
    for p in gcc dpkg-dev xz-utils qemu-user; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ -n "${missing[*]:-}" ]; then
        $sudo apt-get update -qq
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
    # apt-get source needs a deb-src entry: the same archive as the binary packages, from the deb822 file a
    # Debian 12 installation has, or from the one-line sources.list that debootstrap writes.
    if ! apt-get source --download-only --print-uris qemu >/dev/null 2>&1; then
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
                $sudo tee /etc/apt/sources.list.d/pocket3d-deb-src.sources >/dev/null
        else
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/pocket3d-deb-src.list >/dev/null
        fi
        $sudo apt-get update -qq
    fi
    rm -rf "$src"
    mkdir -p "$src/include"
    # The source of the qemu we run: its plugin interface is the one this qemu accepts.
    version=$(dpkg-query -W -f='${source:Version}' qemu-user)
    (cd "$src" && apt-get source -qq --download-only "qemu=$version" >/dev/null 2>&1 ||
        apt-get source -qq --download-only qemu >/dev/null)
    tarball=$(ls "$src"/qemu_*.orig.tar.* | head -n 1)
    tar --no-same-owner -xf "$tarball" -C "$src" --wildcards '*/include/qemu/qemu-plugin.h'
    mv "$src"/*/include/qemu/qemu-plugin.h "$header"
    rm -rf "$src"/qemu_* "$src"/qemu-*/
fi

for name in insn_count cycle_model align_check; do
    if [ ! -f "$out/lib$name.so" ] || [ "$here/$name.c" -nt "$out/lib$name.so" ] ||
        [ "$here/plugin_args.h" -nt "$out/lib$name.so" ]; then
        gcc -O2 -Wall -Wextra -shared -fPIC $(pkg-config --cflags glib-2.0 2>/dev/null) -I "$src/include" \
            -o "$out/lib$name.so" "$here/$name.c"
    fi
done
