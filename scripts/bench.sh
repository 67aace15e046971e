#!/usr/bin/env bash
# Builds and runs the frame benchmarks, printing microseconds and frames per second as plain numbers.
#   scripts/bench.sh --quick   the cube and the bust in every mode: a few seconds
#   scripts/bench.sh           every model in every mode and the bust's stages, the median of 5 runs each
#                              (about 2.5 minutes)
# Other arguments go to build/pocket3d-bench (Google Benchmark's flags, e.g. --benchmark_filter=REGEX).
# One core is used, the last one, so the rest of the machine disturbs the figures less.
set -euo pipefail
cd "$(dirname "$0")/.."
args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
if [ "${1:-}" = "--quick" ]; then
    shift
    args=(--benchmark_filter='whole_frame/model:(0|4)/' --benchmark_min_time=0.2)
fi
scripts/build.sh >/dev/null
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
cd build
exec "${pin[@]}" ./pocket3d-bench "${args[@]}" "$@"
