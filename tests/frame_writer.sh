#!/usr/bin/env bash
# pocket3d-frame (the C++98 frame writer the console's compilers build) draws what pocket3d-snap draws, and
# refuses a bad input with one line and exit 2.
# Usage: frame_writer.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
frame=$build/pocket3d-frame
snap=$build/pocket3d-snap
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }
car="--model-file $src/data/porsche.3do"

# The same frame, byte for byte: arguments (split on spaces)
n=0
while read -r args; do
    # shellcheck disable=SC2086
    "$frame" $car $args --out f.rgb565 2>err || fail "pocket3d-frame $args: $(cat err)"
    # shellcheck disable=SC2086
    "$snap" $car $args --out s.rgb565 || fail "pocket3d-snap $args"
    [ "$(stat -c %s f.rgb565)" -eq 153600 ] || fail "$args: not a 153,600-byte frame"
    cmp -s f.rgb565 s.rgb565 || fail "$args: the frames differ"
    n=$((n + 1))
done <<CASES
--model 0 --mode 16 --time 0
--model 4 --mode 8 --time 1234 --fps 42
--model 5 --mode 4 --time -2147483648
--model 2 --mode 2 --time 2147483647 --no-overlay
--model 3 --mode 1 --time 99999 --repeat 2
--model 1 --mode 16 --time -5000 --repeat 3 --fps -7
--model 1 --mode 8 --time 700 --mesh-file 1=$src/data/cow.mesh
--model 4 --mode 16 --time 2500 --mesh-file 2=$src/data/bust.mesh --mesh-file 4=$src/data/teapot.mesh
--model 2 --mode 4 --time 2500 --mesh-file 2=$src/data/bust.mesh --mesh-file 4=$src/data/teapot.mesh
CASES

# A mesh file takes its slot: the cow drawn in slot 1 is not the face mask.
"$frame" $car --model 1 --mode 8 --time 700 --out mask.rgb565 || fail "pocket3d-frame slot 1"
"$frame" $car --model 1 --mode 8 --time 700 --mesh-file 1=$src/data/cow.mesh --out cow.rgb565 ||
    fail "pocket3d-frame --mesh-file 1"
! cmp -s mask.rgb565 cow.rgb565 || fail "--mesh-file 1=cow.mesh draws the face mask"

# Refused: status 2, exactly one line of stderr that names the problem, nothing written.
printf '\x01\x00\x00\x00' >short.3do
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >tri.obj
while IFS='|' read -r want args; do
    rm -f out.rgb565
    # shellcheck disable=SC2086
    "$frame" $args >out 2>err
    status=$?
    [ "$status" -eq 2 ] || fail "'$args': status $status, want 2"
    grep -q -- "$want" err || fail "'$args': stderr lacks '$want': $(cat err)"
    [ "$(wc -l <err)" -eq 1 ] || fail "'$args': not one line: $(cat err)"
    [ ! -s out ] || fail "'$args': wrote to stdout"
    [ ! -e out.rgb565 ] || fail "'$args': wrote out.rgb565"
done <<CASES
unknown argument '--bogus'|--bogus
give --model, --mode, --time and --out|--model 0 --mode 4 --out out.rgb565
give --model, --mode, --time and --out|--model 0 --mode 4 --time 0
--model wants|--model 6 --mode 4 --time 0 --out out.rgb565
--mode wants 1, 2, 4, 8 or 16|--model 0 --mode 3 --time 0 --out out.rgb565
--time wants|--model 0 --mode 4 --time 2147483648 --out out.rgb565
--time wants|--model 0 --mode 4 --time 12x --out out.rgb565
--repeat wants|--model 0 --mode 4 --time 0 --repeat 0 --out out.rgb565
--out needs a value|--model 0 --mode 4 --time 0 --out
short.3do|--model 0 --mode 4 --time 0 --model-file short.3do --out out.rgb565
cannot write /dev/full|--model 0 --mode 4 --time 0 --out /dev/full
cannot write $work/no/dir/f.rgb565|--model 0 --mode 4 --time 0 --out $work/no/dir/f.rgb565
--model is given twice|--model 0 --model 1 --mode 4 --time 0 --out out.rgb565
--time is given twice|--model 0 --mode 4 --time -5 --time -5 --out out.rgb565
--no-overlay is given twice|--model 0 --mode 4 --time 0 --no-overlay --no-overlay --out out.rgb565
--watertight is given twice|--model 0 --mode 4 --time 0 --watertight --watertight --out out.rgb565
--out is given twice|--model 0 --mode 4 --time 0 --out out.rgb565 --out out.rgb565
--mesh-file is given twice for model 2|--model 0 --mode 4 --time 0 --mesh-file 2=tri.obj --mesh-file 2=tri.obj --out out.rgb565
--mesh-file K wants an integer in 1..4, not '5'|--model 0 --mode 4 --time 0 --mesh-file 5=tri.obj --out out.rgb565
--mesh-file wants K=PATH|--model 0 --mode 4 --time 0 --mesh-file tri.obj --out out.rgb565
--mesh-file needs K=PATH|--model 0 --mode 4 --time 0 --mesh-file --out out.rgb565
--model-file needs a path|--model 0 --mode 4 --time 0 --model-file --out out.rgb565
missing.mesh: cannot open|--model 0 --mode 4 --time 0 --mesh-file 3=missing.mesh --out out.rgb565
tri.obj: is not a compact mesh (an OBJ? convert it with pocket3d-import)|--model 0 --mode 4 --time 0 --mesh-file 3=tri.obj --out out.rgb565
CASES
echo "pocket3d-frame: $n frames equal pocket3d-snap's; bad inputs refused"
