#!/usr/bin/env bash
# Builds and runs the frame benchmarks, printing microseconds and frames per second as plain numbers.
# One core is used, the last one, so the rest of the machine disturbs the figures less.
set -euo pipefail
cd "$(dirname "$0")/.."
line="usage: scripts/bench.sh [--quick] [--benchmark_FLAG=VALUE ...] (--help for more)"
help="$line

Builds build/ (installing what is missing) and runs build/pocket3d-bench on one core. It times:
  whole_frame/model:N/mode:M             a whole frame (clear, animate and draw, readout) of every model N
                                         and mode M, the clock advancing 7 ms a frame as in a real run
  whole_frame_watertight/model:N/mode:M  the filled modes (4, 8, 16) again in the watertight edge walk
  stage_*                                the stages of the bust's frame: transform, shades, sort, face loop
Each line: the name (_median: of 5 runs), microseconds, frames per second, the model and mode.

  --quick                 the cube and the bust in every mode, one run each: about 4 seconds
  (nothing)               every benchmark above, the median of 5 runs each: about 3.5 minutes
  --benchmark_FLAG=VALUE  passed to Google Benchmark, e.g. --benchmark_filter=stage or
                          --benchmark_format=json (build/pocket3d-bench --help lists its flags)

The figures go to stdout only; docs/speed.md holds the last ones recorded, with how they were measured."
args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
passed=()
for arg in "$@"; do
    case $arg in
        --help|-h) echo "$help"; exit 0 ;;
        --quick) args=(--benchmark_filter='whole_frame/model:(0|4)/' --benchmark_min_time=0.2) ;;
        --benchmark_*) passed+=("$arg") ;;
        *) echo "scripts/bench.sh: unknown argument '$arg'; $line" >&2; exit 2 ;;
    esac
done
scripts/build.sh >/dev/null
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
cd build
exec "${pin[@]}" ./pocket3d-bench "${args[@]}" "${passed[@]}"
