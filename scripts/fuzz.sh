#!/usr/bin/env bash
# Builds the fuzz targets (the two readers, the import conversion) (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) into build-fuzz/
# and runs each for a bounded time on the seeds in fuzz/corpus/ plus the project's own model data.
# Usage: scripts/fuzz.sh [seconds per target, default 180]
# A crash, a sanitizer report, a failed check or an allocation past the limits stops the run with status 1; the
# input that did it is left in build-fuzz/artifacts/. Figures for each target go to build-fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-180}"
# llvm-14 brings llvm-symbolizer: without it every sanitizer report (and ASan's start-up) prints a warning about
# the symbolizer instead of file and line, which the window test takes for unexpected output.
scripts/install-deps.sh clang-14 libclang-rt-14-dev llvm-14
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS -DPOCKET3D_CHECKED_INDEX -gline-tables-only"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="$flags" \
      -DPOCKET3D_FUZZ=ON -DPOCKET3D_TESTS=OFF -DPOCKET3D_BENCH=OFF -DPOCKET3D_TOOLS=OFF -DPOCKET3D_APP=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_model_file fuzz_compact_mesh fuzz_import >build-fuzz/build.log \
    || { tail -n 40 build-fuzz/build.log >&2; exit 1; }

mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for target in model_file compact_mesh import; do
    # The working corpus grows in build-fuzz/; the committed seeds and the real data only start it.
    work="build-fuzz/corpus/$target"
    mkdir -p "$work"
    cp -n fuzz/corpus/"$target"/* "$work"/ || true
    if [ "$target" = model_file ]; then
        [ -f data/porsche.3do ] && cp -n data/porsche.3do "$work"/ || true
    else
        cp -n data/*.mesh "$work"/ || true
    fi
    echo "fuzzing $target for ${seconds}s"
    # The largest real input is under 70 kB; 256 kB leaves room for counts near the limits. One input may take
    # at most 2 s, and no single allocation or the process as a whole may pass the limits below.
    if ! build-fuzz/fuzz/fuzz_"$target" "$work" -max_total_time="$seconds" -max_len=262144 -timeout=2 \
            -rss_limit_mb=1024 -malloc_limit_mb=64 -print_final_stats=1 \
            -artifact_prefix=build-fuzz/artifacts/"$target"- >build-fuzz/"$target".log 2>&1; then
        echo "fuzz_$target FAILED: see build-fuzz/$target.log and build-fuzz/artifacts/" >&2
        tail -n 60 build-fuzz/"$target".log >&2
        status=1
        continue
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' build-fuzz/"$target".log)
    cov=$(grep -o 'cov: [0-9]*' build-fuzz/"$target".log | tail -n 1 | cut -d' ' -f2)
    echo "fuzz_$target: ${execs:-?} inputs in ${seconds}s, coverage ${cov:-?} edges, corpus $(ls "$work" | wc -l) files, no failure"
done
exit $status
