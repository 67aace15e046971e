// The command-line habits the C++20 tools share: one line on stderr and status 2 for a mistake in the arguments
// (with where the usage is) or a refused input, and integers read whole or not at all.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace pocket3d::tools {

[[noreturn]] inline void usage_error(const char* tool, const std::string& why)
{
    std::fprintf(stderr, "%s: %s (try --help)\n", tool, why.c_str());
    std::exit(2);
}

[[noreturn]] inline void refuse(const char* tool, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", tool, why.c_str());
    std::exit(2);
}

// A decimal integer with nothing after it, within long long; nullopt otherwise.
inline std::optional<long long> parse_integer(const std::string& s)
{
    if (s.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return v;
}

}  // namespace pocket3d::tools
