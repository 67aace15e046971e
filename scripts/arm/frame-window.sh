# Sourced by the ARM measuring scripts, from the repository's root, with their arguments: $root, $time_ms (the
# first argument, default 1234), $arm, $snap (the ARM snapshot tool), $sysroot; builds the plugins; and the
# plugin arguments that open a measurement at the entry of $window_fn (default draw_frame_at; the frame-copy
# measurements take draw_frame_copied_at) in $snap and close it at the return from its calls, with the text
# segment's link address for the load bias, in $window_args. Exits with status 2
# when the build or the function is missing.
root=$PWD
time_ms=${1:-1234}
arm=$root/build-arm
snap=${measured_tool:-$arm/pocket3d-snap}
sysroot=$root/build-arm-sysroot
[ -x "$snap" ] || { echo "missing $snap: run scripts/arm/build.sh (or old-toolchain-check.sh) first" >&2; exit 2; }
tools/qemu-insn-plugin/build.sh
# Link-time addresses: the function's entry, the return address of each call to it, the text segment's base.
window_fn=${window_fn:-draw_frame_at}
from=0x$(arm-linux-gnueabi-nm -C "$snap" | awk -v f=" T pocket3d::$window_fn(" 'index($0, f) { a = a ? a : $1 } END { print a }')
mapfile -t returns < <(arm-linux-gnueabi-objdump -d -C --no-show-raw-insn "$snap" |
    awk -v f="<pocket3d::$window_fn(" '/\tbl\t/ && index($0, f) { getline; sub(":", "", $1); print "0x" $1 }')
start=$(readelf -lW "$snap" | awk '$1 == "LOAD" && / R E / { a = a ? a : $3 } END { print a }')
[ "$from" != 0x ] && [ ${#returns[@]} -gt 0 ] && [ -n "$start" ] || { echo "cannot find $window_fn in $snap" >&2; exit 2; }
window_args="from=$from,link_start=$start$(printf ',to=%s' "${returns[@]}")"
