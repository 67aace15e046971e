# Sourced by the ARM measuring scripts, from the repository's root, with their arguments: $root, $time_ms (the
# first argument, default 1234), $arm, $snap (the ARM snapshot tool), $sysroot; builds the plugins; and the
# plugin arguments that open a measurement at draw_frame_at's entry in $snap and close it at the return from
# its first call, with the text segment's link address for the load bias, in $window_args. Exits with status 2
# when the build or the function is missing.
root=$PWD
time_ms=${1:-1234}
arm=$root/build-arm
snap=$arm/pocket3d-snap
sysroot=$root/build-arm-sysroot
[ -x "$snap" ] || { echo "missing $snap: run scripts/arm/build.sh first" >&2; exit 2; }
tools/qemu-insn-plugin/build.sh
# Link-time addresses: the function's entry, the return address of each call to it, the text segment's base.
from=0x$(arm-linux-gnueabi-nm -C "$snap" | awk '/ T pocket3d::draw_frame_at\(/ { a = a ? a : $1 } END { print a }')
mapfile -t returns < <(arm-linux-gnueabi-objdump -d -C --no-show-raw-insn "$snap" |
    awk $'/\tbl\t[0-9a-f]+ <pocket3d::draw_frame_at\\(/ { getline; sub(":", "", $1); print "0x" $1 }')
start=$(readelf -lW "$snap" | awk '$1 == "LOAD" && / R E / { a = a ? a : $3 } END { print a }')
[ "$from" != 0x ] && [ ${#returns[@]} -gt 0 ] && [ -n "$start" ] || { echo "cannot find draw_frame_at in $snap" >&2; exit 2; }
window_args="from=$from,link_start=$start$(printf ',to=%s' "${returns[@]}")"
