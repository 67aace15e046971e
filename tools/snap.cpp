// pocket3d-snap: renders one frame (or a contact sheet of every model and mode) through the program's own code
// and writes it to a file; --export writes the built-in data out as files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/car_file.h"
#include "app/frame_loop.h"
#include "app/model_files.h"
#include "geometry/fixed_point.h"
#include "app/text.h"
#include "data/builtin.h"
#include "raster/render.h"
#include "tools/image_out.h"
#include "pocket3d_version.h"
#include "tools/cli.h"

using namespace pocket3d;

namespace {

constexpr const char* usage =
    "usage: pocket3d-snap --model N --mode M --time T [--fps V] [--no-overlay] [--watertight]\n"
    "                     [--model-file PATH] [--mesh-file K=PATH ...] [--repeat R] [--frame-copy] --out FILE\n"
    "       pocket3d-snap --sheet FILE [--time T] [--watertight] [--model-file PATH] [--mesh-file K=PATH ...]\n"
    "       pocket3d-snap --export DIR [--model-file PATH]\n"
    "       pocket3d-snap --version\n"
    "Each option at most once (--mesh-file once for each K); an option the form does not take is refused.\n"
    "\n"
    "  --model N         0 cube, 1 face mask, 2 cow, 3 teapot, 4 bust, 5 car\n"
    "  --mode M          1 points, 2 wireframe, 4 flat, 8 Gouraud, 16 environment-mapped\n"
    "  --time T          milliseconds since start-up (signed 32-bit)\n"
    "  --fps V           the number the FPS readout shows (default 0)\n"
    "  --no-overlay      leave the readout out\n"
    "  --watertight      the watertight edge walk: each edge's x exact at every row, no black pixels at the\n"
    "                    folds of a surface (the default is the reciprocal table's walk)\n"
    "  --model-file PATH read the car from PATH (default ./porsche.3do, or the copy beside this tool when\n"
    "                    there is none; a damaged default is said in one line and the car left empty)\n"
    "  --mesh-file K=PATH  build model K (1..4) from a compact mesh file\n"
    "  --repeat R        draw R frames (1..1000) 16 ms apart ending at T, as a run would, and write the last\n"
    "  --frame-copy      draw into ordinary memory and copy to the frame, as a POCKET3D_FRAME_COPY build does\n"
    "                    (the same pixels; for measuring the console's cost of either way)\n"
    "  --out FILE        one frame: FILE ends in .png, .ppm or .rgb565 (the raw 320x240 frame)\n"
    "  --sheet FILE      every model in every mode on one picture: FILE ends in .png or .ppm\n"
    "  --export DIR      the built-in meshes, each model as OBJ and PLY, and the environment texture\n";

[[noreturn]] void usage_error(const std::string& why) { tools::usage_error("pocket3d-snap", why); }
[[noreturn]] void refuse(const std::string& why) { tools::refuse("pocket3d-snap", why); }

using tools::parse_integer;

std::int32_t int32_argument(const std::string& name, const std::string& value, long long lo, long long hi)
{
    const auto v = parse_integer(value);
    if (!v || *v < lo || *v > hi)
        usage_error(name + " wants an integer in " + std::to_string(lo) + ".." + std::to_string(hi) + ", not '" + value + "'");
    return static_cast<std::int32_t>(*v);
}

// Which of the three forms (--out, --sheet, --export) each option is for; the rest name a form themselves.
struct Scope {
    const char* name;
    bool out, sheet, export_dir;
};
constexpr Scope scopes[] = {
    {"--model", true, false, false},      {"--mode", true, false, false},       {"--time", true, true, false},
    {"--fps", true, false, false},        {"--no-overlay", true, false, false}, {"--repeat", true, false, false},
    {"--frame-copy", true, false, false}, {"--watertight", true, true, false},  {"--mesh-file", true, true, false},
    {"--model-file", true, true, true}};

struct Options {
    std::optional<std::int32_t> model, mode, time;
    std::int32_t fps = 0;
    std::int32_t repeat = 1;
    bool overlay = true;
    bool frame_copy = false;
    bool watertight = false;
    std::string out, sheet, export_dir;
    ModelFileChoice files;
    std::vector<std::string> given;   // each option once; --mesh-file as "--mesh-file K"
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string why;
        // An option where the value should be is a forgotten value, not a file named "--out".
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) usage_error(arg + " needs " + what);
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::puts("pocket3d-snap " POCKET3D_VERSION);
            std::exit(0);
        }
        // The page's rule for a name given twice; --mesh-file once for each model it builds.
        std::string once = arg;
        if (arg == "--mesh-file" && i + 1 < argc) {
            const std::string v = argv[i + 1];
            if (const auto k = parse_integer(v.substr(0, v.find('=')))) once += " " + std::to_string(*k);
        }
        if (std::find(o.given.begin(), o.given.end(), once) != o.given.end())
            usage_error(once == arg ? arg + " is given twice"
                                    : "--mesh-file is given twice for model " + once.substr(once.find(' ') + 1));
        o.given.push_back(once);
        if (arg == "--model") o.model = int32_argument(arg, value("a model number"), 0, model_count - 1);
        else if (arg == "--mode") {
            const std::string v = value("a render mode");
            const auto m = parse_integer(v);
            if (!m || (*m != 1 && *m != 2 && *m != 4 && *m != 8 && *m != 16))
                usage_error("--mode wants 1, 2, 4, 8 or 16, not '" + v + "'");
            o.mode = static_cast<std::int32_t>(*m);
        } else if (arg == "--time") o.time = int32_argument(arg, value("a time in ms"), INT32_MIN, INT32_MAX);
        else if (arg == "--fps") o.fps = int32_argument(arg, value("a number"), INT32_MIN, INT32_MAX);
        else if (arg == "--no-overlay") o.overlay = false;
        else if (arg == "--frame-copy") o.frame_copy = true;
        else if (arg == "--watertight") o.watertight = true;
        else if (arg == "--repeat") o.repeat = int32_argument(arg, value("a count"), 1, 1000);
        else if (const auto taken = take_model_file_argument(argc, argv, i, o.files, why); taken != not_a_model_file_option) {
            if (taken == model_file_usage_mistake) usage_error(why);
            if (taken == model_file_refused) refuse(why);
        } else if (arg == "--out") o.out = value("a file name");
        else if (arg == "--sheet") o.sheet = value("a file name");
        else if (arg == "--export") o.export_dir = value("a directory");
        else usage_error("unknown argument '" + arg + "'");
    }
    const int actions = !o.out.empty() + !o.sheet.empty() + !o.export_dir.empty();
    if (actions != 1) usage_error("give exactly one of --out, --sheet and --export");
    const char* form = !o.out.empty() ? "--out" : !o.sheet.empty() ? "--sheet" : "--export";
    for (const Scope& scope : scopes) {
        const bool takes = !o.out.empty() ? scope.out : !o.sheet.empty() ? scope.sheet : scope.export_dir;
        const std::string name = scope.name;
        const auto is_it = [&](const std::string& g) { return g == name || g.rfind(name + " ", 0) == 0; };
        // an option is for --out alone, for --out and --sheet, or for all three
        if (!takes && std::any_of(o.given.begin(), o.given.end(), is_it))
            usage_error(name + " is for " + (scope.sheet ? "--out and --sheet" : "--out") + ", not " + form);
    }
    if (!o.out.empty() && (!o.model || !o.mode || !o.time)) usage_error("--out needs --model, --mode and --time");
    if (!o.out.empty() && !tools::known_image_ending(o.out))
        usage_error("--out FILE must end in .png, .ppm or .rgb565, not '" + o.out + "'");
    // A raw .rgb565 file is one 320x240 frame by definition: it has no room to say the sheet's size.
    if (!o.sheet.empty() && !tools::has_ending(o.sheet, ".png") && !tools::has_ending(o.sheet, ".ppm"))
        usage_error("--sheet FILE must end in .png or .ppm, not '" + o.sheet + "'");
    return o;
}

void find_default_model_file(Options& o)
{
    if (!o.files.model_file_given) o.files.model_file = car_file_path(car_file_beside_program());
}

void build(const Options& o)
{
    // Every input named on the command line must load. The car's own file is met as the program meets it: a
    // damaged or unreadable one is said in one line, the car stays empty and everything else is drawn.
    std::vector<std::string> passed_over;
    const std::string refused = build_chosen_tables(o.files, passed_over);
    if (!refused.empty()) refuse(refused);
    for (const std::string& line : passed_over) std::fprintf(stderr, "pocket3d-snap: %s\n", line.c_str());
}

void write_or_die(const std::string& why)
{
    if (!why.empty()) refuse(why);
}

// Six rows (models) by five columns (modes), each frame with its model and mode written in a strip below it, so
// that no label covers a frame.
void write_sheet(const Options& o)
{
    constexpr std::uint32_t modes[] = {mode_points, mode_wireframe, mode_flat, mode_gouraud, mode_environment};
    constexpr int columns = 5, rows = model_count, label_height = 16, cell_height = screen_height + label_height;
    const int width = columns * screen_width, height = rows * cell_height;
    std::vector<std::uint16_t> sheet(static_cast<std::size_t>(width) * height);
    std::vector<std::uint16_t> frame(frame_pixels), label(frame_pixels);
    const FrameBuffer fb(frame.data(), frame_pixels), label_fb(label.data(), frame_pixels);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            draw_frame_at(fb, static_cast<std::int16_t>(r), modes[c], o.time.value_or(0), 0, false);
            std::string text = std::string(model_name(r)) + " - " + render_mode_name(modes[c]);
            for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            std::fill(label.begin(), label.end(), 0);
            draw_text(8, (label_height - glyph_size) / 2, 39, text.c_str(), label_fb);
            for (int y = 0; y < cell_height; ++y) {
                // a one-pixel grey frame line between the cells
                for (int x = 0; x < screen_width; ++x) {
                    const bool border = x == screen_width - 1 || y == cell_height - 1;
                    const std::size_t from = static_cast<std::size_t>((y < screen_height ? y : y - screen_height) * screen_width + x);
                    sheet[static_cast<std::size_t>((r * cell_height + y) * width + c * screen_width + x)] =
                        border ? 0x4208 : y < screen_height ? frame[from] : label[from];
                }
            }
        }
    }
    write_or_die(tools::write_image(o.sheet, sheet, width, height));
}

// OBJ as its readers expect it: y up, the front towards +z, faces counter-clockwise seen from outside. Each model
// is exported as the program first shows it: its pose at time 0 (quarter turns only), then our view axes (y down,
// z away from the viewer) turned half about x into OBJ's. Both are proper rotations (the same shape, never its
// mirror image), and the corners in reverse order give a closed mesh a positive volume, since our winding reads
// clockwise in our own axes.
struct ObjAxes {
    int from[3][3];     // OBJ coordinate r = sum over c of from[r][c] * our coordinate c
    const char* text;   // for the file's header
};
// The meshes stand upright facing the viewer as stored.
constexpr ObjAxes mesh_axes = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, "x = our x, y = -our y (up), z = -our z"};
// The face mask is stored on its side, facing +x with its forehead towards +z; its pose turns it to face the
// viewer, forehead up.
constexpr ObjAxes mask_axes = {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, "x = our y, y = our z (up), z = our x"};
// The car's file is z up; its pose stands it on its wheels.
constexpr ObjAxes car_axes = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, "x = our x, y = our z (up), z = -our y"};

std::string write_obj(const std::string& path, const Model& m, const char* name, const ObjAxes& axes)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    std::fprintf(f, "# pocket3d built-in model: %s\n# %d vertices, %d faces, %d edges\n# OBJ axes: %s\no %s\n", name,
                 m.vertex_count, m.face_count, m.edge_count, axes.text, name);
    for (const Vertex& v : m.vertices) {
        const long long ours[3] = {v.x, v.y, v.z};
        long long obj[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) obj[r] += axes.from[r][c] * ours[c];
        std::fprintf(f, "v %lld %lld %lld\n", obj[0], obj[1], obj[2]);
    }
    for (const Face& face : m.faces)
        std::fprintf(f, "f %d %d %d\n", face.corners[2].vertex + 1, face.corners[1].vertex + 1, face.corners[0].vertex + 1);
    for (const Edge& e : m.edges) std::fprintf(f, "l %d %d\n", e.vertex_a + 1, e.vertex_b + 1);
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok) return "cannot write " + path;
    return {};
}

// The same model as PLY, which keeps what an OBJ reader may not: each vertex as its own record, in order (assimp's
// OBJ reader gives every face corner its own copy). pocket3d-import turns it back into the shipped file.
std::string write_ply(const std::string& path, const Model& m, const char* name, const ObjAxes& axes)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    std::fprintf(f, "ply\nformat ascii 1.0\ncomment pocket3d built-in model: %s\ncomment axes: %s\n"
                    "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
                 name, axes.text, m.vertex_count, m.face_count);
    for (const Vertex& v : m.vertices) {
        const long long ours[3] = {v.x, v.y, v.z};
        long long out[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[r] += axes.from[r][c] * ours[c];
        std::fprintf(f, "%lld %lld %lld\n", out[0], out[1], out[2]);
    }
    for (const Face& face : m.faces)
        std::fprintf(f, "3 %d %d %d\n", face.corners[2].vertex, face.corners[1].vertex, face.corners[0].vertex);
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok) return "cannot write " + path;
    return {};
}

void export_data(const Options& o)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(o.export_dir, ec);
    if (ec) refuse("cannot create " + o.export_dir + ": " + ec.message());
    const fs::path dir(o.export_dir);
    const std::pair<const char*, std::span<const std::uint8_t>> meshes[] = {
        {"face_mask.mesh", data::face_mask_mesh}, {"cow.mesh", data::cow_mesh},
        {"teapot.mesh", data::teapot_mesh}, {"bust.mesh", data::bust_mesh}};
    for (const auto& [name, bytes] : meshes) write_or_die(tools::write_bytes((dir / name).string(), bytes));
    const std::pair<const char*, const ObjAxes*> objs[model_count] = {
        {"cube", &mesh_axes}, {"face_mask", &mask_axes}, {"cow", &mesh_axes},
        {"teapot", &mesh_axes}, {"bust", &mesh_axes}, {"car", &car_axes}};
    for (int i = 0; i < model_count; ++i) {
        const auto& [name, axes] = objs[i];
        write_or_die(write_obj((dir / (std::string(name) + ".obj")).string(), model_table[static_cast<std::size_t>(i)],
                               name, *axes));
        write_or_die(write_ply((dir / (std::string(name) + ".ply")).string(), model_table[static_cast<std::size_t>(i)],
                               name, *axes));
    }
    write_or_die(tools::write_rgb565((dir / "env_texture.rgb565").string(), data::env_texture));
    write_or_die(tools::write_png((dir / "env_texture.png").string(), data::env_texture, data::env_texture_size,
                                  data::env_texture_size));
}

}  // namespace

// The frame lives at a fixed, named place so that the ARM cycle model can be told which bytes are the
// console's uncached frame memory (scripts/arm/cycle-table.sh reads the symbol); page-aligned like a screen.
extern "C" {
alignas(4096) std::uint16_t pocket3d_snap_frame[frame_pixels];
}

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    find_default_model_file(o);
    build(o);
    watertight_edges = o.watertight ? 1 : 0;
    if (!o.export_dir.empty()) {
        export_data(o);
    } else if (!o.sheet.empty()) {
        write_sheet(o);
    } else {
        // --repeat draws the frames before T as a run at 60 frames a second would, so that a measurement of
        // the last one starts with the caches (and the rotation matrix) as the previous frame left them.
        for (std::int32_t i = o.repeat - 1; i >= 0; --i) {
            const std::int16_t model = static_cast<std::int16_t>(*o.model);
            const std::uint32_t mode = static_cast<std::uint32_t>(*o.mode);
            const std::int32_t t = wrap_sub(*o.time, wrap_mul(i, 16));
            if (o.frame_copy)
                draw_frame_copied_at(pocket3d_snap_frame, model, mode, t, o.fps, o.overlay);
            else
                draw_frame_at(FrameBuffer(pocket3d_snap_frame, frame_pixels), model, mode, t, o.fps, o.overlay);
        }
        write_or_die(tools::write_image(o.out, pocket3d_snap_frame, screen_width, screen_height));
    }
    return 0;
}
