#!/usr/bin/env bash
# pocket3d-import's command line with the snapshot tool: every model pocket3d-snap --export writes converts back
# byte-identical to the shipped file; --faces brings a 100,000-face mesh under the budget and it draws; bad
# input gets one line and status 2 and leaves OUT as it was.
# Usage: import_cli.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
import=$build/pocket3d-import
snap=$build/pocket3d-snap
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---- the round trip: each exported model back into its slot, as it is
"$snap" --export "$work/export" >/dev/null
for pair in car:car face_mask:1 cow:2 teapot:3 bust:4; do
    name=${pair%:*} slot=${pair#*:}
    if [ "$slot" = car ]; then out=$work/$name.3do shipped=$src/data/porsche.3do; else out=$work/$name.mesh shipped=$src/data/$name.mesh; fi
    if ! "$import" "$work/export/$name.ply" "$out" --slot "$slot" --as-is >"$work/$name.log" 2>&1; then
        fail "$name.ply does not convert: $(cat "$work/$name.log")"
    elif ! cmp -s "$out" "$shipped"; then
        fail "$name.ply converts to something other than $shipped"
    fi
done

# ---- a dense mesh of our own: a sphere of 100,000 faces, bumped (PLY)
python3 - "$work/dense.ply" <<'EOF'
import math, sys
n, m = 250, 202            # 250 around, 200 rings: 250 * 2 * 199 quads halved + 2 * 250 at the poles = 100,000
verts = []
for i in range(1, m - 1):
    th = math.pi * i / (m - 1)
    for j in range(n):
        ph = 2 * math.pi * j / n
        r = 1 + 0.1 * math.sin(4 * th) * math.cos(3 * ph)
        verts.append((r * math.sin(th) * math.cos(ph), r * math.cos(th), r * math.sin(th) * math.sin(ph)))
verts += [(0, 1, 0), (0, -1, 0)]
top, bottom = len(verts) - 2, len(verts) - 1
at = lambda i, j: (i - 1) * n + j % n
faces = [(top, at(1, j + 1), at(1, j)) for j in range(n)] + [(bottom, at(m - 2, j), at(m - 2, j + 1)) for j in range(n)]
for i in range(1, m - 2):
    for j in range(n):
        a, b, c, d = at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)
        faces += [(a, b, c), (a, c, d)]
assert len(faces) == 100000
with open(sys.argv[1], "w") as f:
    f.write(f"ply\nformat ascii 1.0\nelement vertex {len(verts)}\nproperty float x\nproperty float y\nproperty float z\n"
            f"element face {len(faces)}\nproperty list uchar int vertex_indices\nend_header\n")
    f.writelines(f"{x:.6f} {y:.6f} {z:.6f}\n" for x, y, z in verts)
    f.writelines(f"3 {a} {b} {c}\n" for a, b, c in faces)
EOF
# The face count a converted file holds: 32-bit at byte 8 of a model file, 16-bit at byte 4 of a compact mesh.
faces_of() {
    case $1 in
        *.3do) od -An -t d4 -j 8 -N 4 "$1" | tr -d ' ' ;;
        *) od -An -t u2 -j 4 -N 2 "$1" | tr -d ' ' ;;
    esac
}
# Non-black pixels in a frame drawn with the readout off.
lit_pixels() { od -An -v -t u2 -w2 "$1" | awk '$1 != 0 { n++ } END { print n + 0 }'; }
help=$("$import" --help)
for run in "car:car::" "4:bust::" "2:cow:--faces 1500:1500"; do
    IFS=: read -r slot name extra limit <<<"$run"
    if [ "$slot" = car ]; then out=$work/dense.3do model=5 file="--model-file $out"; else out=$work/dense-$slot.mesh model=$slot file="--mesh-file $slot=$out"; fi
    # shellcheck disable=SC2086
    if ! "$import" "$work/dense.ply" "$out" --slot "$slot" $extra >"$work/dense.log" 2>&1; then
        fail "the dense mesh does not convert into the $name slot: $(cat "$work/dense.log")"
        continue
    fi
    # Without --faces, the slot's default budget, which --help states.
    budget=$(sed -n 's/.*(budget \([0-9]*\))$/\1/p' "$work/dense.log")
    [ -n "$limit" ] || limit=$budget
    [ "$budget" = "$limit" ] || fail "the $name slot simplified to a budget of $budget, not $limit"
    [ -n "$extra" ] || grep -q "$budget" <<<"$help" || fail "--help does not state the $name slot's budget $budget"
    grep -q "simplified 100000 -> " "$work/dense.log" || fail "the $name slot's conversion does not say it simplified"
    n=$(faces_of "$out")
    [ "$n" -le "$limit" ] && [ "$n" -gt $((limit * 9 / 10)) ] || fail "the $name slot got $n faces for a budget of $limit"
    for mode in 2 4 16; do
        # shellcheck disable=SC2086
        "$snap" $file --model $model --mode $mode --time 900 --no-overlay --out "$work/dense.rgb565" ||
            { fail "the simplified mesh in the $name slot does not draw"; continue; }
        lit=$(lit_pixels "$work/dense.rgb565")
        [ "$lit" -gt 2000 ] || fail "the simplified mesh in the $name slot, mode $mode, lights only $lit pixels"
    done
done

# ---- bad input: one line, status 2, OUT untouched, nothing left beside it
: >"$work/empty.obj"
printf 'this is not a mesh\njust some words, nothing more\n' >"$work/garbage.txt"
printf 'hello\x01\x02 world\n%%%%%%\n' >"$work/garbage.obj"
mkdir "$work/folder.obj"
# A binary STL whose second triangle has a NaN coordinate.
python3 - "$work/nan.stl" <<'EOF'
import struct, sys
tris = [((0, 0, 0), (1, 0, 0), (0, 1, 0)), ((0, 0, 0), (0, 1, 0), (float("nan"), 0, 1))]
with open(sys.argv[1], "wb") as f:
    f.write(b" " * 80 + struct.pack("<I", len(tris)))
    for t in tris:
        f.write(struct.pack("<3f", 0, 0, 0) + b"".join(struct.pack("<3f", *p) for p in t) + b"\0\0")
EOF
printf 'v 0 0 0\nv 100 0 0\nv 0 100 0\nf 1 2 3\n' >"$work/wide.obj"
printf 'v 0 0 0\nv 4000000 0 0\nv 0 4000000 0\nf 1 2 3\n' >"$work/vast.obj"
printf 'v 0 0 0\nv 1 0 0\nv 2 0 0\np 1\nl 1 2\n' >"$work/lines.obj"
check_refused() {
    local why=$1
    shift
    printf 'keep' >"$work/out.mesh"
    printf 'keep' >"$work/out.3do"
    local status=0
    "$import" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
    [ $status -eq 2 ] || fail "$why: status $status, not 2"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$why: not one line: $(cat "$work/stderr")"
    [ ! -s "$work/stdout" ] || fail "$why: printed $(cat "$work/stdout")"
    [ "$(cat "$work/out.mesh")" = keep ] && [ "$(cat "$work/out.3do")" = keep ] || fail "$why: OUT was changed"
    ! ls "$work" | grep -q '\.tmp-' || fail "$why: a temporary file was left"
}
check_refused "an empty file" "$work/empty.obj" "$work/out.3do"
check_refused "text that is no mesh" "$work/garbage.txt" "$work/out.3do"
check_refused "garbage in an .obj" "$work/garbage.obj" "$work/out.3do"
check_refused "a directory" "$work/folder.obj" "$work/out.3do"
check_refused "a path that is not there" "$work/nothing.ply" "$work/out.3do"
check_refused "a NaN coordinate" "$work/nan.stl" "$work/out.3do"
check_refused "points and lines only" "$work/lines.obj" "$work/out.3do"
check_refused "beyond the compact grid, as is" "$work/wide.obj" "$work/out.mesh" --slot 2 --as-is
check_refused "beyond the model file's range, as is" "$work/vast.obj" "$work/out.3do" --as-is
check_refused "too many after simplification" "$work/dense.ply" "$work/out.mesh" --slot 4 --faces 60000
check_refused "OUT a directory" "$work/wide.obj" "$work/folder.obj"
check_refused "a .mesh OUT without a slot" "$work/wide.obj" "$work/out.mesh"
check_refused "no OUT" "$work/wide.obj"
check_refused "a bad --faces" "$work/wide.obj" "$work/out.3do" --faces 0
check_refused "an option given twice" "$work/wide.obj" "$work/out.mesh" --slot 2 --slot 3
grep -q 'is empty' <(
    "$import" "$work/empty.obj" "$work/out.3do" 2>&1 || true
) || fail "an empty file is not called empty"

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "import_cli: round trip of 5 models, the dense mesh in 3 slots, 15 refusals: all as expected"
