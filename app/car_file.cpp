#include "app/car_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "model/model_table.h"

namespace pocket3d {

namespace {
// Absent only when nothing at all has the name: a dangling link or an unreadable entry is something the user
// put there, and gets a refusal that names it.
bool is_absent(const std::string& path)
{
    struct stat s;
    return lstat(path.c_str(), &s) != 0 && errno == ENOENT;
}
}  // namespace

std::string car_file_path(const std::string& fallback)
{
    if (!is_absent(default_model_file) || fallback.empty() || is_absent(fallback)) return default_model_file;
    return fallback;
}

std::string car_file_beside_program()
{
    std::vector<char> exe(4096);
    const ssize_t n = readlink("/proc/self/exe", &exe[0], exe.size() - 1);
    if (n <= 0) return std::string();
    const std::string path(&exe[0], static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "porsche.3do";
}

}  // namespace pocket3d
