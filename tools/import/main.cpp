// pocket3d-import: turns a mesh in any format assimp reads into the car's model file or a compact mesh slot.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "pocket3d_version.h"
#include "tools/cli.h"

#include "tools/import/convert.h"
#include "tools/import/load.h"

using namespace pocket3d::import;

namespace {

// The budgets come from default_face_budget when the text is built, so the help follows any change
// to them.
std::string usage()
{
    return "usage: pocket3d-import IN OUT [--slot car|1|2|3|4] [--as-is] [--faces N] [--edges unique|creases[=DEGREES]]\n"
           "       pocket3d-import --version\n"
           "\n"
           "Reads IN with assimp (OBJ, PLY, STL, glTF 2.0, 3DS, Collada, FBX and the rest it reads: every mesh of\n"
           "the scene under its node transforms, triangulated, corners at one point welded, triangles with two\n"
           "corners at one point dropped), turns every face outward, and writes OUT for one slot of the program:\n"
           "  OUT ending in .3do, or --slot car   the car's model file (z up, 1/1024 units, edge records)\n"
           "  OUT ending in .mesh with --slot K   a compact mesh for model K: 1 face mask, 2 cow, 3 teapot, 4 bust\n"
           "IN is taken as y up, its front towards +z and its faces counter-clockwise seen from outside, as OBJ,\n"
           "glTF and pocket3d-snap --export have it; it is turned into the slot's own axes and winding.\n"
           "\n"
           "  --as-is       keep the coordinates after the change of axes (the car in units, a compact mesh on\n"
           "                its -64..63 grid) and every face unless --faces is given; without it the model is\n"
           "                centred where the slot's model is, scaled to turn in the same room, and simplified\n"
           "                to the face budget\n"
           "  --faces N     simplify (meshoptimizer) to at most N faces; the default is the budget that keeps the\n"
           "                console at 60 fps in every render mode, measured with the project's ARM920T cycle\n"
           "                model on the builds of GCC 12 and GCC 4.1.2 (tools/import/README.md): " +
           std::to_string(default_face_budget(car_slot)) + " for the\n                car; " +
           std::to_string(default_face_budget(1)) + ", " + std::to_string(default_face_budget(2)) + ", " +
           std::to_string(default_face_budget(3)) + " and " + std::to_string(default_face_budget(4)) +
           " for slots 1 to 4\n"
           "  --edges R     the wireframe's edges: unique (every edge of the faces, the default) or\n"
           "                creases[=DEGREES] (only where faces meet at more than DEGREES, default 30, plus the\n"
           "                borders of open parts)\n"
           "\n"
           "It prints what it read and wrote. A file it cannot read or convert gets one line and status 2, and\n"
           "OUT is left as it was (the output is written to a temporary file and renamed).\n";
}

// Neither wrapper returns, and the code below relies on that: values are used straight after their
// check, with no else branch.
[[noreturn]] void usage_error(const std::string& why) { pocket3d::tools::usage_error("pocket3d-import", why); }
[[noreturn]] void refuse(const std::string& why) { pocket3d::tools::refuse("pocket3d-import", why); }

// Only s is lowered, so end must be given in lower case: "CAR.3DO" matches ".3do".
bool ends_with(const std::string& s, const char* end)
{
    const std::size_t n = std::strlen(end);
    if (s.size() < n) return false;
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF, which non-ASCII bytes in a path would give.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != end[i]) return false;
    return true;
}

using pocket3d::tools::parse_integer;

// The bytes go to a temporary file beside OUT and are renamed over it, so OUT is either the whole result or
// untouched. The model file is read back from there by the program's own reader first.
void write_result(const std::string& out, const Result& r, int slot)
{
    // The temporary name extends OUT's own path, which puts it in the same directory, so the final
    // rename need not cross file systems. mkstemp fills in the X's in place, and tmp then holds
    // the real name.
    std::string tmp = out + ".tmp-XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) refuse("cannot write beside " + out + ": " + std::strerror(errno));
    // Only the reserved name is needed; the file is reopened by path later.
    close(fd);
    // For the car this call also puts the bytes into tmp, and the rename below depends on that.
    const std::string why = check_with_reader(r.bytes, slot, tmp);
    if (!why.empty()) {
        std::remove(tmp.c_str());
        // A reason starting with "cannot write" is a file error and is passed on as it stands; any
        // other is the reader's verdict on the bytes.
        refuse(why.rfind("cannot write", 0) == 0 ? why : "the program's reader refuses the result: " + why);
    }
    // A compact mesh still has to be written to tmp, and this happens only once its bytes have
    // been accepted.
    if (slot != car_slot) {
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(r.bytes.data(), 1, r.bytes.size(), f) == r.bytes.size();
        // fclose is tested because buffered data may fail only when flushed. It stands before !ok
        // so that the stream is closed even after a short write.
        if (f == nullptr || std::fclose(f) != 0 || !ok) {
            std::remove(tmp.c_str());
            refuse("cannot write " + tmp);
        }
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        // The message is saved first, since remove may change errno.
        const std::string err = std::strerror(errno);
        std::remove(tmp.c_str());
        refuse("cannot write " + out + ": " + err);
    }
}

}  // namespace

// The whole command line is checked before IN is read, and the report is printed only after OUT is
// in place, so a refused conversion prints no report.
int main(int argc, char** argv)
{
    std::vector<std::string> files;
    Options options;
    // Unset has to differ from 0, which is the car; an unset slot is worked out from OUT's ending
    // below.
    std::optional<int> slot;
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it again. The
        // argument is taken even if it begins with dashes: "--slot --as-is" is reported as a bad
        // slot value.
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) usage_error(arg + " needs " + what);
            return argv[++i];
        };
        // Acts as soon as it is reached: mistakes before it are still reported, arguments after it
        // are not looked at.
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("pocket3d-import " POCKET3D_VERSION);
            return 0;
        }
        // The other tools' rule: an option given twice is a mistake, not the last one winning.
        if (arg.rfind("--", 0) == 0) {
            if (std::find(given.begin(), given.end(), arg) != given.end()) usage_error(arg + " is given twice");
            given.push_back(arg);
        }
        if (arg == "--as-is") {
            options.as_is = true;
        } else if (arg == "--slot") {
            const std::string v = value("car or 1..4");
            if (v == "car") slot = car_slot;
            else if (v.size() == 1 && v[0] >= '1' && v[0] <= '4') slot = v[0] - '0';
            else usage_error("--slot wants car, 1, 2, 3 or 4, not '" + v + "'");
        } else if (arg == "--faces") {
            const std::string v = value("a face count");
            const auto n = parse_integer(v);
            // The range is checked on the parsed value before it is narrowed to 32 bits.
            if (!n || *n < 1 || *n > 65536) usage_error("--faces wants a count in 1..65536, not '" + v + "'");
            options.faces = static_cast<std::int32_t>(*n);
        } else if (arg == "--edges") {
            const std::string v = value("unique or creases[=DEGREES]");
            if (v == "unique") {
                options.edges = EdgeRule::unique;
            } else if (v == "creases" || v.rfind("creases=", 0) == 0) {
                options.edges = EdgeRule::creases;
                // "creases=" is 8 characters long, so "creases=45" is parsed from "45", while
                // "creases" and "creases=" keep the default angle.
                if (v.size() > 8) {
                    char* end = nullptr;
                    const double d = std::strtod(v.c_str() + 8, &end);
                    // The end check refuses trailing text such as "45deg". The range is written as
                    // a negated test so that NaN, which strtod accepts, fails it too.
                    if (*end != '\0' || !(d >= 0 && d <= 180)) usage_error("--edges creases=DEGREES wants 0..180, not '" + v.substr(8) + "'");
                    options.crease_degrees = d;
                }
            } else {
                usage_error("--edges wants unique or creases[=DEGREES], not '" + v + "'");
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--", 0) == 0) {
            usage_error("unknown option '" + arg + "'");
        } else {
            // Anything not starting with two dashes lands here, a lone "-" or "-x" included. Order
            // decides the roles: IN first, then OUT.
            files.push_back(arg);
        }
    }
    if (files.size() != 2) usage_error("give IN and OUT");
    const std::string& in = files[0];
    const std::string& out = files[1];
    if (in.empty() || out.empty()) usage_error("IN and OUT must not be empty");
    const bool to_model_file = ends_with(out, ".3do"), to_mesh = ends_with(out, ".mesh");
    // Only .3do settles the slot by itself; .mesh could mean any of four. Past this block slot
    // holds a value, because the other branches do not return.
    if (!slot) {
        if (to_model_file) slot = car_slot;
        else if (to_mesh) usage_error("a .mesh OUT needs --slot 1..4 (1 face mask, 2 cow, 3 teapot, 4 bust)");
        else usage_error("OUT must end in .3do (the car) or .mesh (with --slot 1..4), not '" + out + "'");
    }
    // Only contradictory pairs are refused. With an explicit --slot, an OUT with some other ending
    // is accepted.
    if (*slot == car_slot && to_mesh) usage_error("the car's slot takes a model file: OUT ends in .3do");
    if (*slot != car_slot && to_model_file) usage_error("slot " + std::to_string(*slot) + " takes a compact mesh: OUT ends in .mesh");
    std::error_code ec;
    // Checked before the load and conversion, so a hopeless OUT is reported without that work.
    if (std::filesystem::is_directory(out, ec)) refuse(out + ": is a directory");
    options.slot = *slot;

    Source source;
    if (const std::string why = load_mesh_file(in, source); !why.empty()) refuse(in + ": " + why);
    const Result r = convert(source, options);
    if (!r.error.empty()) refuse(in + ": " + r.error);
    write_result(out, r, *slot);
    std::printf("%s\n", in.c_str());
    for (const std::string& line : r.report) std::printf("  %s\n", line.c_str());
    std::printf("  -> %s (%zu bytes)\n", out.c_str(), r.bytes.size());
    return 0;
}
