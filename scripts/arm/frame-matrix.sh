# Sourced by the scripts that compare ARM frames with the host's (check.sh, old-toolchain-check.sh), from the
# repository's root, after they define $root, $work and fault(). Gives:
#   models, modes, times       the matrix: every model and mode at six times (180 frames), and the filled modes at
#   watertight_modes, _times   two times with the watertight edge walk (36 frames);
#   frame_jobs FILE            writes one "model mode time walk" line per frame of it (walk: - or w, watertight);
#   choose_host_snap           sets host_snap: $POCKET3D_HOST_SNAP, else build/pocket3d-snap when it is newer than
#                              every source file, else one built in build-arm-host/ (exits 2 if that fails);
#   sources_newer FILE         true when a source of the frames is newer than FILE;
#   compare_frames A H JOBS WHAT  compares A/NAME with H/NAME (NAME = m<model>-d<mode>-t<time>[w].rgb565) for each
#                              job, a missing file being its tool's failure (NAME.err says why); faults name
#                              WHAT (the tool drawing A); sets $same.
#   repeat_jobs FILE           writes "model mode time - repeat" lines: a frame of each model drawn after the one
#                              16 ms before, as the cycle table measures them (r<repeat>-NAME);
#   run_frame_jobs A JOBS TOOL...  draws each job of JOBS into A/NAME with TOOL... (the frame writer and what runs
#                              it, given as pocket3d-snap's --out arguments; the car is $car) and into
#                              $work/host/NAME with $host_snap unless a frame is there already; in parallel. A tool
#                              that fails leaves NAME.err and no NAME;
#   compare_repeats A H JOBS WHAT  compare_frames for repeat_jobs' frames; sets $repeat_same.
models=(0 1 2 3 4 5)
modes=(1 2 4 8 16)
times=(0 1234 99999 -5000 2147483000 -2147483648)
watertight_modes=(4 8 16)
watertight_times=(2400 -5000)

frame_jobs() {
    local m d t
    : >"$1"
    for m in "${models[@]}"; do for d in "${modes[@]}"; do for t in "${times[@]}"; do
        echo "$m $d $t -" >>"$1"
    done; done; done
    for m in "${models[@]}"; do for d in "${watertight_modes[@]}"; do for t in "${watertight_times[@]}"; do
        echo "$m $d $t w" >>"$1"
    done; done; done
}

# What the matrix covers, for the scripts' summary lines.
matrix_summary() {
    echo "models ${models[*]}; modes ${modes[*]}; times ${times[*]}; watertight: modes ${watertight_modes[*]}, times ${watertight_times[*]}"
}

# (tools/frame_writer.cpp is pocket3d-frame's alone: the snapshot tools do not depend on it)
sources_newer() {
    [ -n "$(find "$root"/{app,data,geometry,model,raster,CMakeLists.txt} "$root"/tools/*.{cpp,h} -newer "$1" \
              \( -name '*.cpp' -o -name '*.h' -o -name '*.S' -o -name '*.mesh' -o -name '*.3do' -o -name '*.rgb565' \
                 -o -name CMakeLists.txt \) ! -name frame_writer.cpp -print -quit 2>/dev/null)" ]
}

choose_host_snap() {
    host_snap=$root/build/pocket3d-snap
    if [ -n "${POCKET3D_HOST_SNAP:-}" ]; then
        host_snap=$POCKET3D_HOST_SNAP
    elif [ ! -x "$host_snap" ] || sources_newer "$host_snap"; then
        host_snap=$root/build-arm-host/pocket3d-snap
        if [ ! -f "$root/build-arm-host/CMakeCache.txt" ]; then
            cmake -S "$root" -B "$root/build-arm-host" -DCMAKE_BUILD_TYPE=Release -DPOCKET3D_BENCH=OFF \
                -DPOCKET3D_TESTS=OFF -DPOCKET3D_APP=OFF >"$work/host-configure.log" 2>&1 ||
                { cat "$work/host-configure.log"; exit 2; }
        fi
        cmake --build "$root/build-arm-host" -j "$(nproc)" --target pocket3d-snap >"$work/host-build.log" 2>&1 ||
            { cat "$work/host-build.log"; exit 2; }
    fi
}

compare_frames() {
    local a_dir=$1 h_dir=$2 jobs=$3 what=$4 m d t w name a h n first kept case_name
    same=0
    while read -r m d t w; do
        name="m$m-d$d-t$t${w#-}.rgb565"
        case_name="model $m mode $d time $t"
        [ "$w" = w ] && case_name="$case_name watertight"
        a=$a_dir/$name h=$h_dir/$name
        if [ ! -f "$a" ]; then fault "$case_name: $what failed: $(head -c 300 "$a.err")"; continue; fi
        if [ ! -f "$h" ]; then fault "$case_name: the host tool failed: $(head -c 300 "$h.err")"; continue; fi
        if cmp -s "$a" "$h"; then
            same=$((same + 1))
        else
            n=$(cmp -l "$a" "$h" | awk '{ p[int(($1 - 1) / 2)] = 1 } END { print length(p) }' || true)
            first=$(cmp "$a" "$h" | awk '{ sub(",", "", $5); b = $5 - 1; printf "x=%d y=%d", (b / 2) % 320, int(b / 640) }' || true)
            kept=${a_dir%/*}
            fault "$case_name: $n pixels differ (first at $first); frames kept in ${kept#$root/}/"
        fi
    done <"$jobs"
}

repeat_jobs() {
    local m
    for m in "${models[@]}"; do echo "$m 16 1234 - 2"; done >"$1"
}

run_frame_jobs() {
    local a_dir=$1 jobs=$2
    shift 2
    mkdir -p "$a_dir" "$work/host"
    # The tool's words travel quoted through the environment, to be split back in each job's shell.
    frame_tool=$(printf '%q ' "$@") a_dir=$a_dir h_dir=$work/host host_snap=$host_snap car=$car \
        xargs -P "$(nproc)" -L 1 bash -c '
        eval "tool=($frame_tool)"
        repeat=${4:-1}
        name="m$0-d$1-t$2${3#-}.rgb565"
        [ "$repeat" = 1 ] || name="r$repeat-$name"
        walk=()
        [ "$3" = w ] && walk=(--watertight)
        args=(--model-file "$car" --model "$0" --mode "$1" --time "$2" --repeat "$repeat" "${walk[@]}" --out)
        "${tool[@]}" "${args[@]}" "$a_dir/$name" 2>"$a_dir/$name.err" || rm -f "$a_dir/$name"
        if [ ! -f "$h_dir/$name" ]; then
            "$host_snap" "${args[@]}" "$h_dir/$name" 2>"$h_dir/$name.err" || rm -f "$h_dir/$name"
        fi
    ' <"$jobs"
}

compare_repeats() {
    local a_dir=$1 h_dir=$2 jobs=$3 what=$4 m d t w r name
    repeat_same=0
    while read -r m d t w r; do
        name="r$r-m$m-d$d-t$t.rgb565"
        if [ -f "$a_dir/$name" ] && [ -f "$h_dir/$name" ] && cmp -s "$a_dir/$name" "$h_dir/$name"; then
            repeat_same=$((repeat_same + 1))
        else
            fault "model $m mode $d time $t --repeat $r: $what and the host tool differ or one failed"
        fi
    done <"$jobs"
}
