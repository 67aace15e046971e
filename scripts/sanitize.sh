#!/usr/bin/env bash
# Runs the whole test suite twice under the sanitizers (clang), each in its own build folder:
#   build-asan/     AddressSanitizer + UndefinedBehaviorSanitizer, library assertions and our own
#                   fixed arrays' index checks on (-D_GLIBCXX_ASSERTIONS -DPOCKET3D_CHECKED_INDEX);
#   build-nowrapv/  without -fwrapv, with -fsanitize=signed-integer-overflow,shift, so any wrap-around that
#                   bypasses the wrapping helpers is reported.
# Every report stops its test (-fno-sanitize-recover=all). Usage: scripts/sanitize.sh [ctest arguments ...]
set -euo pipefail
cd "$(dirname "$0")/.."
# llvm-14 brings llvm-symbolizer: without it every sanitizer report (and ASan's start-up) prints a warning about
# the symbolizer instead of file and line, which the window test takes for unexpected output.
scripts/install-deps.sh clang-14 libclang-rt-14-dev llvm-14
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
jobs="$(nproc)"

configure_build_test() {
    local dir=$1 flags=$2
    shift 2
    echo "== $dir: $flags $*"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="$flags" \
          -DPOCKET3D_BENCH=OFF "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log" >&2; return 1; }
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}")
}
ctest_args=("$@")

common="-fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only -D_GLIBCXX_ASSERTIONS -DPOCKET3D_CHECKED_INDEX"
mkdir -p build-asan
# SDL and the X libraries keep some start-up allocations until exit; that is theirs, not a leak of ours.
printf 'leak:libSDL\nleak:libX11\nleak:libxcb\nleak:libXext\nleak:libXrandr\nleak:libdbus\nleak:libpulse\n' \
    >build-asan/lsan.supp
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$PWD/build-asan/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
configure_build_test build-asan "-fsanitize=address,undefined $common" || failed+=(build-asan)
configure_build_test build-nowrapv "-fsanitize=signed-integer-overflow,shift $common" -DPOCKET3D_WRAPV=OFF ||
    failed+=(build-nowrapv)
if [ ${#failed[@]} -gt 0 ]; then
    echo "sanitizers: FAILED in ${failed[*]}" >&2
    exit 1
fi
echo "sanitizers: both configurations passed"
