// pocket3d-frame: one raw frame drawn through the program's own code, in C++98, so that the console's own
// compilers (GCC 4.x) can build it and its frames can be compared with pocket3d-snap's, which is C++20.
// The arguments mean what they mean to pocket3d-snap --out; the file is the 153,600-byte little-endian frame.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/model_files.h"
#include "geometry/fixed_point.h"
#include "model/model_table.h"
#include "raster/render.h"
#include "pocket3d_version.h"

using namespace pocket3d;

namespace {

const char* const usage =
    "usage: pocket3d-frame --model N --mode M --time T [--fps V] [--no-overlay] [--repeat R] [--frame-copy]\n"
    "                      [--watertight] [--model-file PATH] [--mesh-file K=PATH ...] --out FILE.rgb565\n"
    "       pocket3d-frame --version\n"
    "  as pocket3d-snap --out: model 0..5, mode 1, 2, 4, 8 or 16, time in ms (signed 32-bit); --repeat draws\n"
    "  R frames (1..1000) 16 ms apart ending at T and writes the last; FILE gets the raw 320x240 frame;\n"
    "  --mesh-file K=PATH builds model K (1..4) from a compact mesh file (once for each K)\n"
    "  --abi prints the ABI's witnesses (the size of {int; long long}, the bytes of 1.0) and exits\n";

void fail(const std::string& why)
{
    std::fprintf(stderr, "pocket3d-frame: %s\n", why.c_str());
    std::exit(2);
}

// A whole decimal number within lo..hi, or the usage error that names the argument.
int32_t integer(const char* name, const char* text, long lo, long hi)
{
    errno = 0;
    char* end = 0;
    const long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || v < lo || v > hi)
        fail(std::string(name) + " wants a whole number in range, not '" + text + "' (try --help)");
    return static_cast<int32_t>(v);
}

// Which ARM ABI this build is in, seen at run time: the old ABI aligns long long to 4 and keeps a double's
// high word first (FPA order); the EABI aligns it to 8 and stores a double little-endian.
void print_abi()
{
    struct IntThenLong {
        int a;
        long long b;
    };
    const double one = 1.0;
    unsigned char bytes[sizeof one];
    std::memcpy(bytes, &one, sizeof one);
    std::printf("struct {int; long long}: %u bytes; 1.0:", static_cast<unsigned>(sizeof(IntThenLong)));
    for (size_t i = 0; i < sizeof bytes; ++i) std::printf(" %02x", bytes[i]);
    std::printf("\n");
}

}  // namespace

// Where the frame is drawn: a fixed, named, page-aligned place, as in pocket3d-snap, so that the ARM cycle
// model can be told which bytes are the console's uncached frame memory.
extern "C" {
uint16_t pocket3d_snap_frame[frame_pixels] __attribute__((aligned(4096)));
}

int main(int argc, char** argv)
{
    int32_t model = -1, mode = -1, time_ms = 0, fps = 0, repeat = 1;
    bool time_given = false, overlay = true, frame_copy = false;
    std::string out;
    ModelFileChoice files;
    // Each option at most once, as pocket3d-snap and the page take them (no value here starts with "--");
    // --mesh-file once for each model, which the shared reader checks.
    for (int i = 1; i < argc; ++i)
        for (int j = 1; j < i; ++j)
            if (std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], argv[j]) == 0 &&
                std::strcmp(argv[i], "--mesh-file") != 0)
                fail(std::string(argv[i]) + " is given twice (try --help)");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("pocket3d-frame " POCKET3D_VERSION);
            return 0;
        }
        if (arg == "--no-overlay") {
            overlay = false;
            continue;
        }
        if (arg == "--frame-copy") {
            frame_copy = true;
            continue;
        }
        if (arg == "--watertight") {
            watertight_edges = 1;
            continue;
        }
        if (arg == "--abi") {
            print_abi();
            return 0;
        }
        std::string why;
        const ModelFileArgument taken = take_model_file_argument(argc, argv, i, files, why);
        if (taken == model_file_usage_mistake) fail(why + " (try --help)");
        if (taken == model_file_refused) fail(why);
        if (taken == model_file_option_taken) continue;
        const bool takes_value = arg == "--model" || arg == "--mode" || arg == "--time" || arg == "--fps" ||
                                 arg == "--repeat" || arg == "--out";
        if (!takes_value) fail("unknown argument '" + arg + "' (try --help)");
        if (i + 1 >= argc) fail(arg + " needs a value (try --help)");
        const char* value = argv[++i];
        if (arg == "--model") {
            model = integer("--model", value, 0, model_count - 1);
        } else if (arg == "--mode") {
            mode = integer("--mode", value, 1, 16);
        } else if (arg == "--time") {
            time_ms = integer("--time", value, -2147483647L - 1, 2147483647L);
            time_given = true;
        } else if (arg == "--fps") {
            fps = integer("--fps", value, -2147483647L - 1, 2147483647L);
        } else if (arg == "--repeat") {
            repeat = integer("--repeat", value, 1, 1000);
        } else {
            out = value;
        }
    }
    if (mode != -1 && mode != 1 && mode != 2 && mode != 4 && mode != 8 && mode != 16)
        fail("--mode wants 1, 2, 4, 8 or 16 (try --help)");
    if (model < 0 || mode < 0 || !time_given || out.empty())
        fail("give --model, --mode, --time and --out (try --help)");

    // Every input given must load; the default car file only matters when the car is drawn (as in pocket3d-snap).
    std::vector<std::string> passed_over;
    const std::string refused = build_chosen_tables(files, passed_over);
    if (!refused.empty()) fail(refused);
    if (!passed_over.empty() && model == car_model) fail(passed_over[0]);

    const FrameBuffer frame(pocket3d_snap_frame, frame_pixels);
    for (int32_t k = repeat - 1; k >= 0; --k) {
        const int32_t t = wrap_sub(time_ms, wrap_mul(k, 16));
        if (frame_copy)
            draw_frame_copied_at(pocket3d_snap_frame, static_cast<int16_t>(model), static_cast<uint32_t>(mode), t,
                                 fps, overlay);
        else
            draw_frame_at(frame, static_cast<int16_t>(model), static_cast<uint32_t>(mode), t, fps, overlay);
    }

    std::vector<unsigned char> bytes(static_cast<size_t>(frame_bytes));
    for (size_t p = 0; p < static_cast<size_t>(frame_pixels); ++p) {
        bytes[2 * p] = static_cast<unsigned char>(pocket3d_snap_frame[p] & 0xFF);
        bytes[2 * p + 1] = static_cast<unsigned char>(pocket3d_snap_frame[p] >> 8);
    }
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (f == 0) fail("cannot write " + out + ": " + std::strerror(errno));
    const bool written = std::fwrite(&bytes[0], 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) fail("cannot write " + out);
    return 0;
}
