#!/usr/bin/env bash
# The program as a user meets it: a real window under Xvfb, keys, a screenshot with the readout, the quit key and
# the close request ending it with status 0, the user's own model files in their slots (and refused, as the
# snapshot tool refuses them, before any window); with no display, status 1 and one line on stderr.
# Usage: window_e2e.sh BUILD_DIR SOURCE_DIR   (POCKET3D_KEEP_SHOTS=DIR keeps the screenshots there to look at)
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'if [ -n "${POCKET3D_KEEP_SHOTS:-}" ]; then mkdir -p "$POCKET3D_KEEP_SHOTS" && cp "$work"/*.png "$POCKET3D_KEEP_SHOTS"/; fi; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# 1. No display: one clear line, status 1.
env -u DISPLAY -u SDL_VIDEODRIVER "$build/pocket3d" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "no display: status $status, want 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "no display: want one line on stderr, got: $(cat "$work/err")"
grep -qx "pocket3d: no display (SDL: .*); run it on a desktop, or headless under xvfb-run" "$work/err" ||
    fail "no display: unexpected message: $(cat "$work/err")"

# Argument errors: one line and status 2, before any window; --help prints the usage and exits 0.
while IFS='|' read -r want args; do
    # shellcheck disable=SC2086
    "$build/pocket3d" $args </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$args': status $status, want 2"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "$want" "$work/err" || fail "'$args': $(cat "$work/err")"
done <<CASES
unknown argument '--bogus' (try --help)|--bogus
--scale wants a whole number 1..6, not '9'|--scale 9
--scale wants a whole number 1..6, not '2x'|--scale 2x
--scale needs a number|--scale
--scale is given twice (try --help)|--scale 1 --scale 2
--watertight is given twice (try --help)|--watertight --watertight
CASES
"$build/pocket3d" --help >"$work/out" 2>"$work/err" || fail "--help: status $?"
grep -q "^usage: pocket3d" "$work/out" && [ ! -s "$work/err" ] || fail "--help: $(cat "$work/out" "$work/err")"
# --version: the project's one version, from the program and every tool built beside it
version=$(sed -n 's/^#define POCKET3D_VERSION "\(.*\)"$/\1/p' "$build/generated/pocket3d_version.h")
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version in $build/generated/pocket3d_version.h"
for tool in pocket3d pocket3d-snap pocket3d-frame pocket3d-bench pocket3d-import; do
    [ -x "$build/$tool" ] || continue
    [ "$("$build/$tool" --version 2>&1)" = "$tool $version" ] || fail "$tool --version: $("$build/$tool" --version 2>&1)"
done

# The user's own files: one that does not load is refused before any window, in the line pocket3d-snap gives
# for it, status 2 (a text mesh with the hint to convert it).
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$work/tri.obj"
printf '\x05\x00\x00\x00\x00\x00' >"$work/short.mesh"
head -c 1000 "$2/data/porsche.3do" >"$work/short.3do"
mkdir "$work/folder"
while IFS='|' read -r want args; do
    # shellcheck disable=SC2086
    "$build/pocket3d" $args </dev/null >"$work/out" 2>"$work/err"
    status=$?
    # shellcheck disable=SC2086
    "$build/pocket3d-snap" --model 0 --mode 4 --time 0 $args --out "$work/never.png" 2>"$work/err_snap"
    [ "$status" -eq 2 ] || fail "'$args': status $status, want 2: $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "$want" "$work/err" || fail "'$args': $(cat "$work/err")"
    [ "$(sed 's/^pocket3d-snap: /pocket3d: /' "$work/err_snap")" = "$(cat "$work/err")" ] ||
        fail "'$args': '$(cat "$work/err")', but pocket3d-snap says '$(cat "$work/err_snap")'"
done <<CASES
pocket3d: $work/tri.obj: is not a model file (an OBJ? convert it with pocket3d-import)|--model-file $work/tri.obj
pocket3d: $work/tri.obj: is not a compact mesh (an OBJ? convert it with pocket3d-import)|--mesh-file 3=$work/tri.obj
$work/short.3do: ends at byte 1000, before its counts are met|--model-file $work/short.3do
$work/short.mesh: ends at byte 6, before its counts are met|--mesh-file 1=$work/short.mesh
$work/folder: is a directory, not a model file|--model-file $work/folder
$work/folder: is a directory, not a mesh file|--mesh-file 4=$work/folder
$work/none.3do: cannot open: No such file or directory|--model-file $work/none.3do
--model-file needs a path (try --help)|--model-file
--model-file needs a path (try --help)|--model-file --watertight
--model-file is given twice (try --help)|--model-file $2/data/porsche.3do --model-file $work/none.3do
--mesh-file K wants an integer in 1..4, not '5' (try --help)|--mesh-file 5=$work/short.mesh
--mesh-file wants K=PATH, not '$work/short.mesh' (try --help)|--mesh-file $work/short.mesh
--mesh-file 2= has no path after '=' (try --help)|--mesh-file 2=
--mesh-file is given twice for model 2 (try --help)|--mesh-file 2=$2/data/cow.mesh --mesh-file 2=$2/data/bust.mesh
CASES

# Files that load, for the window below: a column of points on the axis each slot turns about, joined by edges,
# so that the frame is the same at every time, as a car file and as a compact mesh for the cow's slot.
python3 - "$work" <<'PY'
import struct, sys
ys = range(-60, 61, 4)
edges = b"".join(struct.pack("<2H", i, i + 1) for i in range(len(ys) - 1))
open(sys.argv[1] + "/axis.mesh", "wb").write(struct.pack("<3H", len(ys), len(ys) - 1, 0) +
                                             b"".join(bytes([128, 128 + 2 * y, 128]) for y in ys) + edges)
zs = range(-400, 401, 25)   # the car's file is z up, 1/1024 units about a bias of 64 units
edges = b"".join(struct.pack("<2i", i, i + 1) for i in range(len(zs) - 1))
open(sys.argv[1] + "/axis.3do", "wb").write(struct.pack("<3i", len(zs), len(zs) - 1, 0) +
                                            b"".join(struct.pack("<3i", 65536, 65536, 65536 + 1024 * z) for z in zs) + edges)
PY

# 2. A window: the readout, the keys, the quit key.
mkdir -p "$work/car_short" "$work/car_dir/porsche.3do"
head -c 1000 "$2/data/porsche.3do" >"$work/car_short/porsche.3do"
cat >"$work/session.sh" <<'SESSION'
set -u
build=$1; work=$2
cd "$build"
# window_of PID STDERR_FILE: sets wid to the program's window; when none shows within 20 s, says why (its exit
# status and its stderr, or that it still runs) and fails.
window_of() {
    local pid=$1 err=$2 status
    wid=""
    for _ in $(seq 200); do
        wid=$(xdotool search --onlyvisible --name '^pocket3d' 2>/dev/null | head -n 1)
        [ -z "$wid" ] || return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        echo "no window: pocket3d still running after 20 s; its stderr: $(cat "$err")" >&2
    else
        wait "$pid"
        status=$?
        echo "no window: pocket3d exited with status $status; its stderr: $(cat "$err")" >&2
    fi
    return 1
}

# Started with a display that does not exist: no window, and the report says why.
DISPLAY=:999 ./pocket3d --scale 1 2>"$work/stderr_broken" &
if window_of $! "$work/stderr_broken" 2>"$work/why_broken"; then echo "a window on a broken display"; exit 12; fi

./pocket3d --scale 1 2>"$work/stderr" &
pid=$!
window_of $pid "$work/stderr" || exit 10
xdotool getwindowname "$wid" >"$work/title0"
# four presses of Down: environment-mapped -> Gouraud -> flat -> wireframe -> points
for _ in 1 2 3 4; do xdotool key --window "$wid" Down; sleep 0.2; done
xdotool key --window "$wid" Right        # next model: the face mask
sleep 2.5                                # let the readout pass two updates
xdotool getwindowname "$wid" >"$work/title1"
import -window "$wid" "$work/shot.png"
xdotool key --window "$wid" Tab          # the watertight walk, named in the title
for _ in $(seq 20); do xdotool getwindowname "$wid" | grep -q 'watertight$' && break; sleep 0.1; done
xdotool getwindowname "$wid" >"$work/title2"
xdotool key --window "$wid" Escape
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill -9 $pid; echo "still running after Escape"; exit 11; fi
wait $pid; echo "status $?" >"$work/status"

# started from another folder it finds the car beside itself; a scale too large for the display is reduced to
# the largest that fits, said in one line
(cd "$work" && exec "$build/pocket3d" --scale 6 2>"$work/stderr_far") &
pid=$!
window_of $pid "$work/stderr_far" || exit 10
xdotool getwindowgeometry "$wid" | awk '/Geometry:/ { print $2 }' >"$work/geometry"
for _ in 1 2 3 4 5; do xdotool key --window "$wid" Right; sleep 0.2; done   # on to the car
sleep 0.5
xdotool key --window "$wid" Escape
wait $pid; echo "status $?" >>"$work/status_far"

# a damaged ./porsche.3do, or a directory of that name (not passed over for the copy beside the program): one
# line naming it on stderr and on the screen under the readout, the cube drawn, the car empty; five seconds on,
# the screen's line is gone
for bad in short dir; do
    (cd "$work/car_$bad" && exec "$build/pocket3d" --scale 1 2>"$work/stderr_$bad") &
    pid=$!
    window_of $pid "$work/stderr_$bad" || exit 10
    shown=$(date +%s%N)
    sleep 0.5
    import -window "$wid" "$work/cube_$bad.png"
    xdotool key --window "$wid" Left   # the previous model from the cube: the car
    for _ in $(seq 50); do xdotool getwindowname "$wid" | grep -q ' - car - ' && break; sleep 0.1; done
    sleep 0.5
    import -window "$wid" "$work/car_$bad.png"
    if [ $bad = short ]; then
        sleep "$(awk -v t=$(( ($(date +%s%N) - shown) / 1000000 )) 'BEGIN { print (t < 5600 ? 5600 - t : 0) / 1000 }')"
        import -window "$wid" "$work/car_${bad}_later.png"
    fi
    xdotool key --window "$wid" Escape
    wait $pid; echo "status $?" >>"$work/status_bad"
done

# the user's own files in the car's and the cow's slots, in points and wireframe
./pocket3d --scale 1 --model-file "$work/axis.3do" --mesh-file 2="$work/axis.mesh" 2>"$work/stderr_own" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^pocket3d' | head -n 1)
shoot() {   # KEY TITLE SHOT: press KEY, wait for TITLE, take the window's picture
    xdotool key --window "$wid" "$1"
    for _ in $(seq 100); do xdotool getwindowname "$wid" | grep -qx "pocket3d - $2" && break; sleep 0.1; done
    sleep 0.3
    [ -n "$3" ] && import -window "$wid" "$work/$3.png"
    xdotool getwindowname "$wid" >>"$work/titles_own"
}
shoot Down "cube - Gouraud" ""
shoot Down "cube - flat" ""
shoot Down "cube - wireframe" ""
shoot Down "cube - points" ""
shoot Right "face mask - points" ""
shoot Right "cow - points" own_2_1
shoot Up "cow - wireframe" own_2_2
shoot Left "face mask - wireframe" ""
shoot Left "cube - wireframe" ""
shoot Left "car - wireframe" own_5_2
shoot Down "car - points" own_5_1
xdotool key --window "$wid" Escape
wait $pid; echo "status $?" >"$work/status_own"

# the window system's close request (SIGTERM reaches SDL as a quit event) also ends it with 0; --watertight
# starts in the watertight walk
./pocket3d --scale 1 --watertight 2>>"$work/stderr" &
pid=$!
window_of $pid "$work/stderr" || exit 10
xdotool getwindowname "$wid" >"$work/title3"
kill -TERM $pid
wait $pid; echo "status $?" >>"$work/status"
SESSION
# The search for a free display starts from a number of this run's own, so that two runs started together (the
# sanitizer builds, another checkout's tests) do not both take :99.
xvfb-run -n $((100 + $$ % 800)) -a -s "-screen 0 640x480x24" bash "$work/session.sh" "$build" "$work" || fail "window session failed (exit $?)"

[ "$(cat "$work/status")" = "$(printf 'status 0\nstatus 0')" ] || fail "exit statuses: $(cat "$work/status")"
grep -qx "pocket3d - cube - environment-mapped" "$work/title0" || fail "first title: $(cat "$work/title0")"
grep -qx "pocket3d - face mask - points" "$work/title1" || fail "title after the keys: $(cat "$work/title1")"
grep -qx "pocket3d - face mask - points - watertight" "$work/title2" || fail "title after Tab: $(cat "$work/title2")"
grep -qx "pocket3d - cube - environment-mapped - watertight" "$work/title3" ||
    fail "title with --watertight: $(cat "$work/title3")"
[ ! -s "$work/stderr" ] || fail "unexpected stderr: $(cat "$work/stderr")"
[ "$(cat "$work/status_far")" = "status 0" ] || fail "started elsewhere: $(cat "$work/status_far")"
[ "$(cat "$work/geometry")" = "640x480" ] || fail "--scale 6 on a 640x480 display: window $(cat "$work/geometry")"
[ "$(cat "$work/stderr_far")" = "pocket3d: --scale 6 does not fit the 640x480 display; using --scale 2" ] ||
    fail "started elsewhere with --scale 6: stderr $(cat "$work/stderr_far")"

# The broken display's report: the program's exit status and its one line.
grep -qx "no window: pocket3d exited with status 1; its stderr: pocket3d: no display (SDL: .*); run it on a desktop, or headless under xvfb-run" \
    "$work/why_broken" || fail "a broken display: the report says: $(cat "$work/why_broken")"

[ "$(cat "$work/status_bad")" = "$(printf 'status 0\nstatus 0')" ] || fail "bad car files: $(cat "$work/status_bad")"
# band IMAGE Y: in the 320x8 band at row Y, the white (ink), dark grey (paper) and any other lit pixels
band() {
    convert "$1" -crop 320x8+0+"$2" +repage -depth 8 txt:- | tail -n +2 | awk '{ print $2 }' |
        awk -F'[(),]' '{ if ($2 > 200 && $3 > 200 && $4 > 200) w++; else if ($2 > 40 && $2 < 75 && $3 > 40 && $3 < 75 && $4 > 40 && $4 < 75) g++; else if ($2 + $3 + $4 > 0) o++ }
                       END { printf "%d %d %d", w, g, o }'
}
while IFS='|' read -r bad why rows; do
    [ "$(cat "$work/stderr_$bad")" = "pocket3d: ./porsche.3do: $why" ] ||
        fail "./porsche.3do $bad: stderr '$(cat "$work/stderr_$bad")', want '... $why'"
    # lit pixels outside the readout's and the notice's cells
    lit() { convert "$1" -fill black -draw "rectangle 8,16 87,23" -draw "rectangle 8,32 311,79" -format "%[fx:mean > 0]" info:; }
    [ "$(lit "$work/cube_$bad.png")" = 1 ] || fail "./porsche.3do $bad: the cube is not drawn"
    [ "$(lit "$work/car_$bad.png")" = 0 ] || fail "./porsche.3do $bad: the car is not empty"
    # The same line on the screen, upper case in rows of at most 38 cells from (8, 32): over the empty car
    # each row is its cells' 64 pixels of ink or paper and nothing else; the band after the last is black.
    y=32
    for cells in $rows 0; do
        read -r w g o <<<"$(band "$work/car_$bad.png" $y)"
        [ $((w + g)) -eq $((cells * 64)) ] && [ "$o" -eq 0 ] && { [ "$cells" -eq 0 ] || [ "$w" -gt $((cells * 8)) ]; } ||
            fail "./porsche.3do $bad: the notice's row at y $y: $w ink, $g paper, $o other pixels; want $cells cells"
        y=$((y + 8))
    done
    read -r w g o <<<"$(band "$work/cube_$bad.png" 32)"
    [ "$w" -gt 100 ] || fail "./porsche.3do $bad: no notice over the cube ($w ink pixels at y 32)"
done <<CASES
short|ends at byte 1000, before its counts are met (V 1010, E 2976, F 1984 need 59748 bytes)|33 36 30
dir|is a directory, not a model file|36 10
CASES
for y in 32 40 48; do
    [ "$(band "$work/car_short_later.png" $y)" = "0 0 0" ] || fail "the notice still shows after five seconds (y $y)"
done

# The user's files drawn as the snapshot tool draws them (the readout's cells aside), and not as the built-in
# models are.
[ "$(cat "$work/status_own")" = "status 0" ] && [ ! -s "$work/stderr_own" ] ||
    fail "own files: $(cat "$work/status_own" "$work/stderr_own")"
[ "$(cut -d' ' -f3- "$work/titles_own" | paste -sd,)" = "cube - Gouraud,cube - flat,cube - wireframe,cube - points,\
face mask - points,cow - points,cow - wireframe,face mask - wireframe,cube - wireframe,car - wireframe,car - points" ] ||
    fail "own files: titles $(paste -sd, "$work/titles_own")"
ink() { convert "$1" -fill black -draw "rectangle 8,16 87,23" -threshold 50% "$2"; }
for shot in 2_1 2_2 5_1 5_2; do
    model=${shot%_*}; mode=${shot#*_}
    "$build/pocket3d-snap" --model "$model" --mode "$mode" --time 0 --model-file "$work/axis.3do" \
        --mesh-file 2="$work/axis.mesh" --out "$work/snap_$shot.png" || fail "snapshot of $shot"
    "$build/pocket3d-snap" --model "$model" --mode "$mode" --time 0 --model-file "$2/data/porsche.3do" \
        --out "$work/builtin_$shot.png" || fail "snapshot of the built-in $shot"
    ink "$work/own_$shot.png" "$work/a.png"; ink "$work/snap_$shot.png" "$work/b.png"; ink "$work/builtin_$shot.png" "$work/c.png"
    [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)" = 0 ] ||
        fail "model $model, mode $mode: the window's picture of the user's file is not the snapshot tool's"
    [ "$(compare -metric AE "$work/b.png" "$work/c.png" null: 2>&1)" != 0 ] || fail "model $model, mode $mode: drawn as built in"
done

# The readout: white ink on the dark grey cells at (8, 16), ten cells wide at most, and a non-zero rate: the
# shot's readout must differ from the frame the snapshot tool draws with "FPS = 0".
"$build/pocket3d-snap" --model 1 --mode 1 --time 0 --fps 0 --out "$work/zero.png" || fail "snapshot failed"
readout() { convert "$1" -crop 80x8+8+16 +repage -depth 8 txt:- | tail -n +2 | awk '{print $2}' |
            awk -F'[(),]' '{ if ($2 > 200 && $3 > 200 && $4 > 200) printf "w"; else if ($2 > 30 && $2 < 90) printf "g"; else printf "."; }'; }
shot=$(readout "$work/shot.png"); zero=$(readout "$work/zero.png")
ink=$(printf '%s' "$shot" | tr -cd w | wc -c); paper=$(printf '%s' "$shot" | tr -cd g | wc -c)
[ "$ink" -gt 40 ] || fail "readout: only $ink white pixels"
[ "$paper" -gt 200 ] || fail "readout: only $paper grey pixels"
[ "$shot" != "$zero" ] || fail "readout still shows FPS = 0 after two seconds"
echo "window_e2e: all checks passed"
