#!/usr/bin/env bash
# pocket3d-snap's command line: formats, --sheet, --export, and one line with exit 2 for every bad input.
# Usage: snap_cli.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
snap="$(cd "$1" && pwd)/pocket3d-snap"
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

# Refused: status 2, exactly one line of stderr that names the problem, and nothing on stdout.
refused() {
    local want=$1; shift
    "$snap" "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq 2 ] || fail "'$*': status $status, want 2"
    grep -q -- "$want" "$work/err" || fail "'$*': stderr lacks '$want': $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "'$*': not one line: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "'$*': wrote to stdout: $(cat "$work/out")"
}
car="--model-file $src/data/porsche.3do"
printf '\x01\x00\x00\x00' >short.3do
printf '\x03\x00\x00\x00\x00\x00' >short.mesh
mkdir a_dir
ln -s /dev/full full.png
ln -s /dev/full full.ppm
frame="--model 0 --mode 4 --time 0"
# expected message | arguments (split on spaces: no case needs a space inside an argument)
while IFS='|' read -r want args; do
    # shellcheck disable=SC2086
    refused "$want" $args
done <<CASES
unknown argument '--bogus'|--bogus
exactly one of|$frame
--model wants an integer in 0..5, not '6'|--model 6 --mode 4 --time 0 --out a.png
--mode wants 1, 2, 4, 8 or 16, not '3'|--model 0 --mode 3 --time 0 --out a.png
--mode wants 1, 2, 4, 8 or 16, not '0'|--model 0 --mode 0 --time 0 --out a.png
--mode wants 1, 2, 4, 8 or 16, not '32'|--model 0 --mode 32 --time 0 --out a.png
--time wants|--model 0 --mode 4 --time 2147483648 --out a.png
--time wants|--model 0 --mode 4 --time 12x --out a.png
--time needs a time in ms|--model 0 --mode 4 --time
must end in .png, .ppm or .rgb565|$frame --out a.jpg
needs --model|--mode 4 --time 0 --out a.png
--model-file needs a path|--model 5 --mode 4 --time 0 --model-file --out o.png
--out needs a file name|$frame --out
cannot open|--model 5 --mode 4 --time 0 --model-file $work/missing.3do --out a.png
a_dir: is a directory, not a model file|--model 5 --mode 4 --time 0 --model-file a_dir --out a.png
short.3do: ends at byte 4|--model 5 --mode 4 --time 0 --model-file short.3do --out a.png
short.mesh|--model 1 --mode 4 --time 0 --mesh-file 1=short.mesh --out a.png
--mesh-file K wants|--model 1 --mode 4 --time 0 --mesh-file 7=short.mesh --out a.png
--repeat wants|$frame --repeat 0 --out a.png
--mesh-file 2= has no path after '='|--model 1 --mode 4 --time 0 --mesh-file 2= --out a.png
a_dir: is a directory, not a mesh file|--model 1 --mode 4 --time 0 --mesh-file 2=a_dir --out a.png
--mesh-file wants K=PATH|--model 1 --mode 4 --time 0 --mesh-file a_dir --out a.png
cannot write $work/no/such/dir/a.png|$frame $car --out $work/no/such/dir/a.png
cannot write full.png: No space left on device|$frame $car --out full.png
cannot write full.ppm: No space left on device|$frame $car --out full.ppm
--sheet FILE must end in .png or .ppm, not 's.rgb565'|--sheet s.rgb565
--sheet FILE must end in .png or .ppm|--sheet sheet.jpg
--watertight is for --out and --sheet, not --export|--export exported_w --watertight
--model is for --out, not --sheet|--sheet s.png --model 2
--mode is for --out, not --sheet|--sheet s.png --mode 4
--fps is for --out, not --sheet|--sheet s.png --fps 3
--no-overlay is for --out, not --sheet|--sheet s.png --no-overlay
--repeat is for --out, not --sheet|--sheet s.png --repeat 2
--frame-copy is for --out, not --sheet|--sheet s.png --frame-copy
--model is for --out, not --export|--export e --model 2
--mode is for --out, not --export|--export e --mode 4
--time is for --out and --sheet, not --export|--export e --time 3
--fps is for --out, not --export|--export e --fps 3
--no-overlay is for --out, not --export|--export e --no-overlay
--repeat is for --out, not --export|--export e --repeat 2
--frame-copy is for --out, not --export|--export e --frame-copy
--mesh-file is for --out and --sheet, not --export|--export e --mesh-file 3=$src/data/teapot.mesh
--model is given twice|--model 1 --model 2 --mode 4 --time 0 --out a.png
--mode is given twice|$frame --mode 8 --out a.png
--time is given twice|$frame --time 5 --out a.png
--fps is given twice|$frame --fps 1 --fps 2 --out a.png
--no-overlay is given twice|$frame --no-overlay --no-overlay --out a.png
--watertight is given twice|--sheet s.png --watertight --watertight
--repeat is given twice|$frame --repeat 2 --repeat 3 --out a.png
--frame-copy is given twice|$frame --frame-copy --frame-copy --out a.png
--model-file is given twice|--export e $car $car
--out is given twice|$frame --out a.png --out b.png
--sheet is given twice|--sheet s.png --sheet t.png
--export is given twice|--export e --export f
--mesh-file is given twice for model 3|$frame --mesh-file 3=$src/data/teapot.mesh --mesh-file 3=$src/data/cow.mesh --out a.png
--mesh-file is given twice for model 3|--sheet s.png --mesh-file 3=$src/data/teapot.mesh --mesh-file 03=$src/data/cow.mesh
CASES
# The usage only when asked for, on stdout.
"$snap" --help >help.txt 2>help.err || fail "--help: status $?"
grep -q -- "--mesh-file K=PATH" help.txt && [ ! -s help.err ] || fail "--help: $(cat help.txt help.err)"

# Formats: raw frame, PPM and PNG of the same frame.
"$snap" --model 0 --mode 16 --time 1234 --fps 60 $car --out f.rgb565 || fail "rgb565 snapshot"
[ "$(stat -c %s f.rgb565)" -eq 153600 ] || fail "rgb565 size $(stat -c %s f.rgb565)"
"$snap" --model 0 --mode 16 --time 1234 --fps 60 $car --out f.ppm || fail "ppm snapshot"
[ "$(head -c 15 f.ppm)" = "$(printf 'P6\n320 240\n255\n')" ] || fail "ppm header"
[ "$(stat -c %s f.ppm)" -eq $((15 + 320 * 240 * 3)) ] || fail "ppm size"
"$snap" --model 0 --mode 16 --time 1234 --fps 60 $car --out f.png || fail "png snapshot"
[ "$(identify -format '%w %h' f.png)" = "320 240" ] || fail "png size"
# endings in any case write what they name
"$snap" --model 0 --mode 16 --time 1234 --fps 60 $car --out F.PNG && cmp -s f.png F.PNG || fail "F.PNG"
"$snap" --model 0 --mode 16 --time 1234 --fps 60 $car --out F.Rgb565 && cmp -s f.rgb565 F.Rgb565 || fail "F.Rgb565"
# --no-overlay differs from the frame with the readout only inside the readout's cells
"$snap" --model 0 --mode 16 --time 1234 --no-overlay $car --out n.rgb565 || fail "no-overlay snapshot"
cmp -s f.rgb565 n.rgb565 && fail "--no-overlay changed nothing"
# the same frame twice is the same bytes
"$snap" --model 0 --mode 16 --time 1234 --fps 60 $car --out g.rgb565 && cmp -s f.rgb565 g.rgb565 || fail "not repeatable"
# a mesh file given on the command line builds like the embedded one
"$snap" --model 3 --mode 8 --time 500 $car --out t1.rgb565 || fail "teapot"
"$snap" --model 3 --mode 8 --time 500 $car --mesh-file 3="$src/data/teapot.mesh" --out t2.rgb565 || fail "teapot file"
cmp -s t1.rgb565 t2.rgb565 || fail "--mesh-file 3=data/teapot.mesh draws another teapot"
# a car file read through a pipe (no rewinding) loads whole
"$snap" --model 5 --mode 8 --time 500 $car --out p1.rgb565 || fail "car"
"$snap" --model 5 --mode 8 --time 500 --model-file /dev/stdin --out p2.rgb565 <"$src/data/porsche.3do" || fail "car from a file on stdin"
cmp -s p1.rgb565 p2.rgb565 || fail "the car read from a file on stdin differs"
cat "$src/data/porsche.3do" | "$snap" --model 5 --mode 8 --time 500 --model-file /dev/stdin --out p3.rgb565 ||
    fail "car from a pipe"
cmp -s p1.rgb565 p3.rgb565 || fail "the car read through a pipe differs"
# --mesh-file once for each of two models is no duplicate
"$snap" --model 3 --mode 8 --time 500 $car --mesh-file 2="$src/data/cow.mesh" --mesh-file 3="$src/data/teapot.mesh" \
    --out t3.rgb565 && cmp -s t1.rgb565 t3.rgb565 || fail "--mesh-file 2=... --mesh-file 3=..."
# --watertight changes the filled modes' edges only: points and lines stay; the cow at 2400 ms loses its holes.
for mode in 1 2 8; do
    "$snap" --model 2 --mode $mode --time 2400 $car --out c$mode.rgb565 || fail "cow, mode $mode"
    "$snap" --model 2 --mode $mode --time 2400 $car --watertight --out cw$mode.rgb565 || fail "watertight cow, mode $mode"
done
cmp -s c1.rgb565 cw1.rgb565 && cmp -s c2.rgb565 cw2.rgb565 || fail "--watertight changed points or lines"
cmp -s c8.rgb565 cw8.rgb565 && fail "--watertight drew the cow's Gouraud frame as the default walk does"
"$snap" --sheet sheet_w.png --time 2400 $car --watertight || fail "watertight sheet"

# The car's own file is met as the program meets it: ./porsche.3do whenever something has that name, and a damaged
# or unreadable one is said in one line (status 0), the car left empty and everything else drawn; the copy beside
# the tool only when there is no ./porsche.3do at all.
head -c 12 /dev/zero >empty.3do   # no vertices, edges or faces: the empty car
"$snap" --sheet empty_car.ppm --time 2000 --model-file empty.3do || fail "sheet with an empty car"
"$snap" --model 5 --mode 16 --time 2000 --model-file empty.3do --out empty_car.rgb565 || fail "empty car"
"$snap" --model 0 --mode 16 --time 2000 $car --out cube.rgb565 || fail "cube"
"$snap" --model 5 --mode 16 --time 2000 $car --out car.rgb565 || fail "car"
mkdir -p bad_dir/porsche.3do bad_short bad_link absent
head -c 1000 "$src/data/porsche.3do" >bad_short/porsche.3do
ln -s nowhere.3do bad_link/porsche.3do
# in DIR, these arguments: status 0, stdout empty, stderr the one line WANT, and FILE equal to SAME
warned() {
    local dir=$1 want=$2 file=$3 same=$4; shift 4
    (cd "$dir" && "$snap" "$@" >"$work/out" 2>"$work/err")
    local status=$?
    [ "$status" -eq 0 ] || fail "$dir, '$*': status $status, want 0: $(cat "$work/err")"
    [ "$(cat "$work/err")" = "$want" ] || fail "$dir, '$*': stderr '$(cat "$work/err")', want '$want'"
    [ ! -s "$work/out" ] || fail "$dir, '$*': wrote to stdout"
    cmp -s "$dir/$file" "$same" || fail "$dir, '$*': $file differs from $same"
}
while IFS='|' read -r dir why; do
    want="pocket3d-snap: ./porsche.3do: $why"
    warned "$dir" "$want" s.ppm empty_car.ppm --sheet s.ppm --time 2000
    warned "$dir" "$want" c.rgb565 empty_car.rgb565 --model 5 --mode 16 --time 2000 --out c.rgb565
    warned "$dir" "$want" c.rgb565 cube.rgb565 --model 0 --mode 16 --time 2000 --out c.rgb565
done <<CASES
bad_dir|is a directory, not a model file
bad_short|ends at byte 1000, before its counts are met (V 1010, E 2976, F 1984 need 59748 bytes)
bad_link|cannot open: No such file or directory
CASES
warned absent "" c.rgb565 car.rgb565 --model 5 --mode 16 --time 2000 --out c.rgb565

# The contact sheet and the export.
"$snap" --sheet sheet.png --time 2000 $car || fail "sheet"
[ "$(identify -format '%w %h' sheet.png)" = "1600 1536" ] || fail "sheet size"
"$snap" --sheet sheet.ppm --time 2000 $car || fail "sheet as PPM"
[ "$(head -c 17 sheet.ppm)" = "$(printf 'P6\n1600 1536\n255\n')" ] || fail "sheet.ppm header"
"$snap" --export exported $car || fail "export"
for m in face_mask cow teapot bust; do cmp -s "exported/$m.mesh" "$src/data/$m.mesh" || fail "exported $m.mesh differs"; done
for o in cube face_mask cow teapot bust car; do grep -q '^l ' "exported/$o.obj" || fail "$o.obj has no edges"; done
# OBJ readers take faces counter-clockwise seen from outside, in right-handed axes with y up: every model then
# encloses a positive volume (six times it, summed over the faces from the origin), and the car stands on y = 0.
six_volume() {
    awk '/^v /{x[++n]=$2; y[n]=$3; z[n]=$4}
         /^f /{a=$2; b=$3; c=$4; s += x[a]*(y[b]*z[c]-z[b]*y[c]) - y[a]*(x[b]*z[c]-z[b]*x[c]) + z[a]*(x[b]*y[c]-y[b]*x[c])}
         END{printf "%.0f", s}' "$1"
}
for o in cube face_mask cow teapot bust car; do
    v=$(six_volume "exported/$o.obj")
    [ "$v" -gt 0 ] || fail "$o.obj encloses a volume of $v/6: inside out"
done
# Each model stands as the program first shows it: y up, its front towards +z or, seen from the side, along x. The
# facts, from the OBJ's vertices: the bounds; the x extent of the top and the bottom fifth of the height; the
# foremost vertex (largest z: how many share it, the first one's x and y) and how many lie on the rearmost z; the
# x of the first highest vertex and the y of the first rightmost one; the greatest height in the right (+x) and
# the left fifth of the length.
orientation_facts() {
    awk '/^v /{n++; x[n]=$2; y[n]=$3; z[n]=$4
               if (n == 1 || $2 < xlo) xlo = $2; if (n == 1 || $2 > xhi) xhi = $2
               if (n == 1 || $3 < ylo) ylo = $3; if (n == 1 || $3 > yhi) yhi = $3
               if (n == 1 || $4 < zlo) zlo = $4; if (n == 1 || $4 > zhi) zhi = $4}
         function span(lo, hi) { return lo == "" ? 0 : hi - lo }
         END{for (i = 1; i <= n; i++) {
                 if (5 * (yhi - y[i]) <= yhi - ylo) { if (tl == "" || x[i] < tl) tl = x[i]; if (th == "" || x[i] > th) th = x[i] }
                 if (5 * (y[i] - ylo) <= yhi - ylo) { if (bl == "" || x[i] < bl) bl = x[i]; if (bh == "" || x[i] > bh) bh = x[i] }
                 if (5 * (xhi - x[i]) <= xhi - xlo && (rh == "" || y[i] > rh)) rh = y[i]
                 if (5 * (x[i] - xlo) <= xhi - xlo && (lh == "" || y[i] > lh)) lh = y[i]
                 if (z[i] == zhi && front_n++ == 0) { front_x = x[i]; front_y = y[i] }
                 if (z[i] == zlo) back_n++
                 if (y[i] == yhi && high_x == "") high_x = x[i]
                 if (x[i] == xhi && right_y == "") right_y = y[i]
             }
             printf "xlo=%d xhi=%d ylo=%d yhi=%d zlo=%d zhi=%d top_w=%d bottom_w=%d ", xlo, xhi, ylo, yhi, zlo, zhi, span(tl, th), span(bl, bh)
             printf "front_n=%d front_x=%d front_y=%d back_n=%d high_x=%d right_y=%d right_h=%d left_h=%d\n", front_n, front_x, front_y, back_n, high_x, right_y, rh, lh}' "$1"
}
# model | what it shows | the check, on the facts above (fifths and mid-height compared in whole numbers)
while IFS='|' read -r o what check; do
    eval "$(orientation_facts "exported/$o.obj")"
    (( check )) || fail "$o.obj is not oriented: want $what; $(orientation_facts "exported/$o.obj")"
done <<'CHECKS'
cube|-64..64 on every axis (every quarter turn of it looks the same)|xlo == -64 && xhi == 64 && ylo == -64 && yhi == 64 && zlo == -64 && zhi == 64
face_mask|upright: taller than wide, wider than deep|yhi - ylo > xhi - xlo && xhi - xlo > zhi - zlo
face_mask|the forehead up: the top fifth wider than the bottom fifth (the chin)|top_w > bottom_w
face_mask|facing +z: one foremost vertex (the nose tip) on the midline below mid-height, the border on the rear plane|front_n == 1 && front_x == 0 && 2 * front_y < ylo + yhi && back_n >= 20
cow|standing sideways: longer than tall, taller than wide|xhi - xlo > yhi - ylo && yhi - ylo > zhi - zlo
cow|on its legs: the top fifth (the back) longer than the bottom fifth (the legs, hoof to hoof)|top_w > bottom_w
cow|the head towards -x: the highest point (a horn) in the left fifth|5 * (high_x - xlo) < xhi - xlo
teapot|the lid up: the top fifth (the knob) under half as wide as the bottom fifth (the foot)|2 * top_w < bottom_w
teapot|the spout towards +x: it reaches farther out than the handle, its tip above mid-height|xhi > -xlo && 2 * right_y > ylo + yhi
bust|the head up: the top fifth (the head) under half as wide as the bottom fifth (the shoulders)|2 * top_w < bottom_w
bust|facing +z: the foremost vertex (the nose tip) on the midline, above mid-height|front_x * front_x <= 4 && 2 * front_y > ylo + yhi
car|on its wheels: standing on y = 0, the top fifth (the cabin) under half as long as the bottom fifth|ylo == 0 && 2 * top_w < bottom_w
car|the nose towards +x: the right fifth (the bonnet) lower than the left fifth (the tail over the engine)|xhi - xlo > zhi - zlo && right_h < left_h
CHECKS
[ "$(stat -c %s exported/env_texture.rgb565)" -eq 8192 ] || fail "texture size"
cmp -s exported/env_texture.rgb565 "$src/data/env_texture.rgb565" || fail "exported texture differs"
[ "$(identify -format '%w %h' exported/env_texture.png)" = "64 64" ] || fail "texture png"
echo "snap_cli: all checks passed"
