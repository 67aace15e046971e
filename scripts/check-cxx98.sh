#!/usr/bin/env bash
# Compiles everything linked into the program (the core libraries and the SDL program), and the frame writer
# built from them (pocket3d-frame), as C++98 with -Wall -Wextra -Wpedantic -Wno-long-long -Werror, under g++ and
# under clang++, each in its own build folder (build-cxx98-gcc/, build-cxx98-clang/). The console's compilers
# are GCC 4.0-4.7: C++98 is what they take.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-14
status=0
for pair in gcc:g++ clang:clang++-14; do
    dir=build-cxx98-${pair%%:*} compiler=${pair#*:}
    echo "== C++98, warnings as errors: $compiler"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" -DPOCKET3D_STRICT=ON \
          -DPOCKET3D_TESTS=OFF -DPOCKET3D_TOOLS=OFF -DPOCKET3D_BENCH=OFF -DPOCKET3D_APP=ON \
          -DPOCKET3D_FRAME_WRITER=ON >/dev/null
    if ! cmake --build "$dir" -j "$(nproc)" --clean-first >"$dir/build.log" 2>&1; then
        cat "$dir/build.log"
        echo "C++98 check failed with $compiler" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "C++98: the core and the program compile warning-free under g++ and clang++"
exit $status
