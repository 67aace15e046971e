// The only file that includes SDL: the screen, the buttons, the clock and the hand-over to the console menu.
// Built for the console (POCKET3D_CONSOLE: joystick 0 required, the menu takes over at the end) or for a
// desktop (a window, a keyboard, an optional gamepad, exit status instead of a menu).
#include <SDL/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/car_file.h"
#include "app/frame_loop.h"
#include "app/model_files.h"
#include "app/platform.h"
#include "app/sdl_keys.h"
#include "pocket3d_version.h"
#include "raster/render.h"

namespace pocket3d {
namespace {

SDL_Surface* screen = 0;
SDL_Joystick* joystick = 0;

#if POCKET3D_CONSOLE
const bool console = true;
#else
const bool console = false;
#endif

// Drawing into ordinary memory and copying the frame to the screen: slower where the screen's memory is
// write-buffered (the default), faster where every store to it waits for the bus. A build option.
#if POCKET3D_FRAME_COPY
const bool frame_copy = true;
#else
const bool frame_copy = false;
#endif

// The walk the program starts with: the reciprocal table's unless the build asks for the watertight one.
#if POCKET3D_WATERTIGHT_DEFAULT
const int32_t watertight_at_start = 1;
#else
const int32_t watertight_at_start = 0;
#endif

const int default_scale = console ? 1 : 2;
const int max_scale = 6;

// Where the frame is drawn when the screen surface is not exactly 320x240 RGB565 with 640-byte rows (or is
// scaled up): SDL converts it when presenting.
FixedArray<uint16_t, frame_pixels> offscreen;
SDL_Surface* offscreen_surface = 0;   // wraps offscreen, or its scaled copy
int scale = default_scale;
bool scale_given = false;

void return_to_menu()
{
    if (chdir("/usr/gp2x") != 0) return;
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(0));
}

__attribute__((noreturn)) void fail_set_up(const char* step)
{
    const std::string reason = SDL_GetError();
    // Said before the hand-over, which does not come back when the menu starts.
    std::fprintf(stderr, "pocket3d: %s failed: %s\n", step, reason.empty() ? "no reason given" : reason.c_str());
    std::fflush(stderr);
    if (console) return_to_menu();
    std::exit(1);
}

// A desktop whose video could not start has no display to open a window on: say what to do instead.
__attribute__((noreturn)) void fail_no_display()
{
    const std::string reason = SDL_GetError();
    std::fprintf(stderr, "pocket3d: no display (SDL: %s); run it on a desktop, or headless under xvfb-run\n",
                 reason.empty() ? "no reason given" : reason.c_str());
    std::exit(1);
}

bool screen_is_frame_buffer(const SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    return s->w == screen_width && s->h == screen_height && s->pitch == screen_width * 2 && f->BitsPerPixel == 16 &&
           f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F;
}

// The largest scale up to the one asked for whose window fits the display; SDL reports the display's size
// before the first video mode is set (0 where it cannot tell).
void fit_scale_to_display()
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (console || info == 0 || info->current_w <= 0 || info->current_h <= 0) return;
    int fits = scale;
    while (fits > 1 && (screen_width * fits > info->current_w || screen_height * fits > info->current_h)) --fits;
    if (fits != scale && scale_given)
        std::fprintf(stderr, "pocket3d: --scale %d does not fit the %dx%d display; using --scale %d\n", scale,
                     info->current_w, info->current_h, fits);
    scale = fits;
}

// The models the command line chose; the console takes no arguments.
ModelFileChoice model_files;

// Builds the tables. Returns 2 when a file named on the command line was refused (said in one line), or -1. A
// damaged default car is said in one line and left empty.
int build_models_or_refuse()
{
    // The console reads ./porsche.3do only; a desktop falls back to the copy beside the program when there is
    // no ./porsche.3do, so it starts from any folder.
    if (!model_files.model_file_given)
        model_files.model_file = console ? std::string(default_model_file) : car_file_path(car_file_beside_program());
    std::vector<std::string> passed_over;
    const std::string refused = build_chosen_tables(model_files, passed_over);
    if (!refused.empty()) {
        std::fprintf(stderr, "pocket3d: %s\n", refused.c_str());
        return 2;
    }
    for (size_t i = 0; i < passed_over.size(); ++i) std::fprintf(stderr, "pocket3d: %s\n", passed_over[i].c_str());
    // On the console nobody reads stderr: the same lines go on the screen for the first seconds.
    set_start_notice(passed_over);
    return -1;
}

void start_up()
{
    // On a desktop the screen is a window: without a display SDL would fall back to drawing ASCII art in the
    // terminal, so ask for X11 unless the user chose a driver.
    if (!console) setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        if (!console && !SDL_WasInit(SDL_INIT_VIDEO)) fail_no_display();
        fail_set_up("SDL_Init (video and joystick)");
    }
    fit_scale_to_display();
    screen = SDL_SetVideoMode(screen_width * scale, screen_height * scale, 16, SDL_SWSURFACE);
    if (screen == 0) fail_set_up("SDL_SetVideoMode (320x240, 16 bits)");
    if (console || SDL_NumJoysticks() > 0) {
        joystick = SDL_JoystickOpen(0);
        if (joystick == 0 && console) fail_set_up("SDL_JoystickOpen (joystick 0)");
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (!console) SDL_WM_SetCaption(window_title().c_str(), "pocket3d");
    if (scale != 1 || !screen_is_frame_buffer(screen)) {
        offscreen_surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width * scale, screen_height * scale, 16,
                                                 0xF800, 0x07E0, 0x001F, 0);
        if (offscreen_surface == 0) fail_set_up("SDL_CreateRGBSurface (frame copy)");
    }
    if (console) build_models_or_refuse();
}

// Copies the frame into the scaled surface, each pixel a scale x scale block, and lets SDL convert it.
void present_offscreen()
{
    SDL_LockSurface(offscreen_surface);
    uint8_t* base = static_cast<uint8_t*>(offscreen_surface->pixels);
    for (int y = 0; y < screen_height; ++y) {
        for (int sy = 0; sy < scale; ++sy) {
            uint16_t* row = reinterpret_cast<uint16_t*>(base + (y * scale + sy) * offscreen_surface->pitch);
            for (int x = 0; x < screen_width; ++x)
                for (int sx = 0; sx < scale; ++sx) row[x * scale + sx] = offscreen[static_cast<size_t>(y * screen_width + x)];
        }
    }
    SDL_UnlockSurface(offscreen_surface);
    SDL_BlitSurface(offscreen_surface, 0, screen, 0);
}


void drain_events()
{
    static SDL_Event event;
    while (SDL_PollEvent(&event)) {
        int button = -1;
        if (event.type == SDL_JOYBUTTONDOWN) button = event.jbutton.button;
        else if (!console && event.type == SDL_KEYDOWN) button = button_for_key(event.key.keysym.sym);
        else if (!console && event.type == SDL_QUIT) button = button_start;   // the window's close button
        if (button >= 0) handle_button(static_cast<uint8_t>(button));
    }
}

void frame_loop()
{
    std::string title = window_title();
    for (;;) {
        SDL_LockSurface(screen);
        // Read the pixels after every lock: the console's SDL may move them at each flip.
        uint16_t* const screen_pixels = static_cast<uint16_t*>(screen->pixels);
        if (frame_copy && !offscreen_surface) {
            // frame_copy_buffer is black between frames: the copy clears it on the way.
            draw_pass(FrameBuffer(frame_copy_buffer.data(), frame_pixels), SDL_GetTicks, false);
            copy_and_clear_frame(screen_pixels, FrameBuffer(frame_copy_buffer.data(), frame_pixels));
        } else {
            draw_pass(FrameBuffer(offscreen_surface ? offscreen.data() : screen_pixels, frame_pixels), SDL_GetTicks);
        }
        SDL_UnlockSurface(screen);
        if (offscreen_surface) present_offscreen();
        SDL_Flip(screen);
        drain_events();
        if (quit_requested != 0) break;
        if (!console && window_title() != title) {
            title = window_title();
            SDL_WM_SetCaption(title.c_str(), "pocket3d");
        }
    }
}

const char* const usage =
    "usage: pocket3d [--scale N] [--watertight] [--model-file PATH] [--mesh-file K=PATH ...] [--version]\n"
    "  --scale N          window of 320N x 240N pixels, N = 1..6 (default 2; reduced to what fits the display)\n"
    "  --watertight       start with the watertight edge walk (no black pixels at the folds of a surface)\n"
    "  --model-file PATH  read the car from PATH, a model file (.3do), instead of ./porsche.3do\n"
    "  --mesh-file K=PATH build model K (1 face mask, 2 cow, 3 teapot, 4 bust) from a compact mesh (.mesh)\n"
    "                     (a file named here must load, or it is refused in one line with status 2;\n"
    "                     pocket3d-import converts a mesh into either)\n"
    "  --version          print the version and exit\n"
    "keys: Right/Q next model, Left/W previous model, Up/X next mode, Down/Z previous mode,\n"
    "      Tab/Space watertight walk on or off, Escape/Return quit\n";

// Returns the process status to exit with, or -1 to run.
int parse_arguments(int argc, char** argv)
{
    bool watertight_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("pocket3d " POCKET3D_VERSION);
            return 0;
        }
        // The snapshot tool's and the page's rule: an option given twice is a mistake, not the last one winning.
        if ((arg == "--scale" && scale_given) || (arg == "--watertight" && watertight_given)) {
            std::fprintf(stderr, "pocket3d: %s is given twice (try --help)\n", arg.c_str());
            return 2;
        }
        if (arg == "--scale") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pocket3d: --scale needs a number 1..%d (try --help)\n", max_scale);
                return 2;
            }
            char* end = 0;
            const long s = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || s < 1 || s > max_scale) {
                std::fprintf(stderr, "pocket3d: --scale wants a whole number 1..%d, not '%s' (try --help)\n",
                             max_scale, argv[i]);
                return 2;
            }
            scale = static_cast<int>(s);
            scale_given = true;
        } else if (arg == "--watertight") {
            watertight_edges = 1;
            watertight_given = true;
        } else {
            std::string why;
            const ModelFileArgument taken = take_model_file_argument(argc, argv, i, model_files, why);
            if (taken == not_a_model_file_option) why = "unknown argument '" + arg + "'";
            if (taken == model_file_refused) {
                std::fprintf(stderr, "pocket3d: %s\n", why.c_str());
                return 2;
            }
            if (taken != model_file_option_taken) {
                std::fprintf(stderr, "pocket3d: %s (try --help)\n", why.c_str());
                return 2;
            }
        }
    }
    return -1;
}

}  // namespace

int run_program(int argc, char** argv)
{
    watertight_edges = watertight_at_start;
    if (!console) {
        int status = parse_arguments(argc, argv);
        // The files named on the command line are read before any window opens.
        if (status < 0) status = build_models_or_refuse();
        if (status >= 0) return status;
    } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        // The menu passes no arguments; an owner (or CI, under qemu) may ask a .gpe what it is.
        std::puts("pocket3d " POCKET3D_VERSION);
        return 0;
    }
    start_up();
    frame_loop();
    SDL_Quit();
    if (console) return_to_menu();
    return 0;
}

}  // namespace pocket3d
