// Which file the car is read from, the same rule for the program, the snapshot tool and the benchmarks.
#pragma once

#include <string>

namespace pocket3d {

// ./porsche.3do whenever anything has that name, so that a damaged or unreadable one (even a directory) is
// refused in one line rather than passed over; only when there is none at all, `fallback` if it exists.
std::string car_file_path(const std::string& fallback);

// The copy the build puts beside the running program ("<its folder>/porsche.3do"), or "" where the program
// cannot tell where it lies.
std::string car_file_beside_program();

}  // namespace pocket3d
