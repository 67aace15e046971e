// The web shell, built with emscripten: the page's canvas through emscripten's SDL 1.2, the browser's clock,
// the keys and the page's buttons, and a fixed-frame mode for tests and links. The only file that includes
// emscripten.h; the frame is drawn by the same frame loop code as on the desktop.
#include <SDL/SDL.h>
#include <emscripten.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/frame_loop.h"
#include "app/model_files.h"
#include "app/platform.h"
#include "app/sdl_keys.h"
#include "raster/render.h"

namespace pocket3d {
namespace {

// What the page asked for, from its address (the page turns ?model=4&time=1234 into --model 4 --time 1234).
struct Options {
    bool fixed;          // --time given: draw that one frame and hold it
    int16_t model;
    uint32_t mode;
    int32_t time_ms;
    int32_t fps;         // the number the readout shows in a fixed frame
    bool overlay;
    bool vsync;          // one pass per display refresh instead of as many as the browser allows
    bool watertight;     // start with the watertight edge walk
    std::string car;     // a file beside the page to use as the car's model file
};
Options options;

SDL_Surface* screen = 0;
// The frame is drawn here in RGB565 and converted into the 32-bit screen when presenting.
uint16_t frame[frame_pixels];
// A component of an RGB565 pixel as bits of the screen's pixel: r8 = r5 << 3, g8 = g6 << 2, b8 = b5 << 3, the
// colours the desktop window shows.
uint32_t red_bits[32];
uint32_t green_bits[64];
uint32_t blue_bits[32];
uint32_t alpha_bits = 0;

// Presses from the page's buttons, applied with the keys' between two frames, in order.
const int press_queue_size = 64;
uint8_t press_queue[press_queue_size];
int press_count = 0;
// Keys held down: the browser repeats a held key, but a held key is one press, as on the desktop.
const int held_slots = 16;
int held_keys[held_slots];
int held_count = 0;

int32_t frames_shown = 0;
bool frame_stale = true;   // a fixed frame is drawn again only when the model, the mode or the walk changes
std::string shown_title;
bool car_fetch_failed = false;
bool running = false;   // the loop runs: from start() to stop()

void fail_set_up(const char* step)
{
    const char* reason = SDL_GetError();
    fprintf(stderr, "pocket3d: %s failed: %s\n", step, reason != 0 && reason[0] != '\0' ? reason : "no reason given");
}

void show_title()
{
    const std::string title = window_title();
    if (title == shown_title) return;
    shown_title = title;
    SDL_WM_SetCaption(title.c_str(), "pocket3d");
    // The page's controls follow what is on show: the watertight button's state, the slot a mesh goes to.
    char script[64];
    snprintf(script, sizeof script, "if (Module.onShow) Module.onShow(%d, %d);", static_cast<int>(current_model),
             static_cast<int>(watertight_edges));
    emscripten_run_script(script);
}

// An 8-bit component placed under a mask. This SDL leaves the format's shift fields 0, so the position and
// width come from the mask itself.
uint32_t component_bits(uint32_t value8, uint32_t mask)
{
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1u) != 0) ++width;
    const uint32_t value = width >= 8 ? value8 << (width - 8) : value8 >> (8 - width);
    return (value << shift) & mask;
}

void build_colour_tables(const SDL_PixelFormat* f)
{
    for (uint32_t v = 0; v < 32; ++v) {
        red_bits[v] = component_bits(v << 3, f->Rmask);
        blue_bits[v] = component_bits(v << 3, f->Bmask);
    }
    for (uint32_t v = 0; v < 64; ++v) green_bits[v] = component_bits(v << 2, f->Gmask);
    alpha_bits = f->Amask;
}

void present()
{
    SDL_LockSurface(screen);
    uint8_t* base = static_cast<uint8_t*>(screen->pixels);
    for (int y = 0; y < screen_height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(base + y * screen->pitch);
        const uint16_t* source = frame + y * screen_width;
        for (int x = 0; x < screen_width; ++x) {
            const uint32_t p = source[x];
            row[x] = red_bits[p >> 11] | green_bits[(p >> 5) & 63u] | blue_bits[p & 31u] | alpha_bits;
        }
    }
    SDL_UnlockSurface(screen);
    SDL_Flip(screen);
    ++frames_shown;
}


// True for the first key-down of a key; false for the browser's repeats while it stays down.
bool key_goes_down(int key)
{
    for (int i = 0; i < held_count; ++i)
        if (held_keys[i] == key) return false;
    if (held_count < held_slots) held_keys[held_count++] = key;
    return true;
}

void key_goes_up(int key)
{
    for (int i = 0; i < held_count; ++i) {
        if (held_keys[i] == key) {
            held_keys[i] = held_keys[--held_count];
            return;
        }
    }
}

void drain_events()
{
    static SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN) {
            const int key = event.key.keysym.sym;
            const int button = button_for_key(key);
            if (button >= 0 && key_goes_down(key)) handle_button(static_cast<uint8_t>(button));
        } else if (event.type == SDL_KEYUP) {
            key_goes_up(event.key.keysym.sym);
        }
    }
    for (int i = 0; i < press_count; ++i) handle_button(press_queue[i]);
    press_count = 0;
}

void stop()
{
    running = false;
    emscripten_cancel_main_loop();
    SDL_WM_SetCaption("pocket3d - stopped (reload the page to start again)", "pocket3d");
}

// One pass of the page's loop: the frame (a new one, or the fixed one when it changed), then the presses.
void pass()
{
    if (!options.fixed) {
        draw_pass(FrameBuffer(frame, frame_pixels), SDL_GetTicks);
        present();
    } else if (frame_stale) {
        draw_frame_at(FrameBuffer(frame, frame_pixels), current_model, render_mode, options.time_ms, options.fps,
                      options.overlay);
        present();
        frame_stale = false;
    }
    const int16_t model = current_model;
    const uint32_t mode = render_mode;
    const int32_t walk = watertight_edges;
    drain_events();
    if (quit_requested != 0) {
        stop();
        return;
    }
    if (model != current_model || mode != render_mode || walk != watertight_edges) frame_stale = true;
    show_title();
}

void start()
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return fail_set_up("SDL_Init (video)");
    screen = SDL_SetVideoMode(screen_width, screen_height, 32, SDL_SWSURFACE);
    if (screen == 0) return fail_set_up("SDL_SetVideoMode (320x240, 32 bits)");
    if (screen->format->BytesPerPixel != 4 || screen->w != screen_width || screen->h != screen_height)
        return fail_set_up("SDL_SetVideoMode (a 320x240 screen of 32-bit pixels)");
    // Every pixel and its alpha is written at each frame: the canvas need not be read back at each lock, nor
    // its alpha forced afterwards.
    emscripten_run_script("SDL.defaults.discardOnLock = true; SDL.defaults.opaqueFrontBuffer = false;");
    build_colour_tables(screen->format);
    ModelSources sources = builtin_sources();
    if (!options.car.empty()) sources.model_file = options.car;
    const std::vector<std::string> refused = build_tables(sources);
    for (size_t i = 0; i < refused.size(); ++i) {
        // A car file that could not be fetched has been said already; its absence is no second line.
        if (car_fetch_failed && refused[i].compare(0, options.car.size() + 1, options.car + ":") == 0) continue;
        fprintf(stderr, "pocket3d: %s\n", refused[i].c_str());
    }
    current_model = options.model;
    render_mode = options.mode;
    watertight_edges = options.watertight ? 1 : 0;
    show_title();
    running = true;
    emscripten_set_main_loop(pass, 0, 0);
    if (!options.fixed && !options.vsync) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}

// A server answers a folder's name by sending the browser on to "NAME/" and listing it, which is no model file:
// the request says so by where it ended. The answer goes to pocket3d_car_fetched.
void fetch_car_file(const char* name)
{
    // The name is a plain file name (is_plain_file_name): it stands in the script's quotes as it is.
    const std::string script = std::string("(function (name) {"
        "  var request = new XMLHttpRequest();"
        "  request.open('GET', name);"
        "  request.responseType = 'arraybuffer';"
        "  request.onload = function () {"
        "    var folder = request.status == 200 && new URL(request.responseURL).pathname.slice(-1) == '/';"
        "    if (request.status == 200 && !folder) FS.writeFile(name, new Uint8Array(request.response));"
        "    Module._pocket3d_car_fetched(folder ? -1 : request.status);"
        "  };"
        "  request.onerror = function () { Module._pocket3d_car_fetched(0); };"
        "  request.send();"
        "})('") + name + "');";
    emscripten_run_script(script.c_str());
}

bool parse_int32(const char* text, int32_t lo, int32_t hi, int32_t& out)
{
    if (text[0] == '\0') return false;
    errno = 0;
    char* end = 0;
    const long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A plain file name beside the page: nothing else is fetched.
bool is_plain_file_name(const char* name)
{
    if (name[0] == '\0' || name[0] == '.') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                        *c == '.' || *c == '_' || *c == '-';
        if (!ok) return false;
    }
    return true;
}

bool parse_switch(const char* text, bool& out)
{
    if (strcmp(text, "0") != 0 && strcmp(text, "1") != 0) return false;
    out = text[0] == '1';
    return true;
}

const char* const page_parameters[] = {"model", "mode", "time", "fps", "overlay", "car", "vsync", "watertight"};
const int page_parameter_count = sizeof(page_parameters) / sizeof(page_parameters[0]);

// Returns an empty string, or why the arguments were refused. The page passes every parameter of its address
// as --name value, so a name it does not know, a value it cannot use or one given twice is refused by name.
std::string parse_arguments(int argc, char** argv)
{
    options.fixed = false;
    options.model = 0;
    options.mode = mode_environment;
    options.time_ms = 0;
    options.fps = 0;
    options.overlay = true;
    options.vsync = false;
    options.watertight = false;
    bool seen[page_parameter_count] = {false};
    bool fps_given = false, overlay_given = false, vsync_given = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = strncmp(argv[i], "--", 2) == 0 ? argv[i] + 2 : argv[i];
        int known = -1;
        for (int k = 0; k < page_parameter_count; ++k)
            if (name == page_parameters[k]) known = k;
        if (known < 0)
            return "unknown parameter '" + name +
                   "' (the page takes model, mode, time, fps, overlay, car, vsync and watertight)";
        if (seen[known]) return name + " is given twice";
        seen[known] = true;
        if (i + 1 >= argc) return name + " needs a value";
        const char* value = argv[i + 1];
        int32_t v = 0;
        if (name == "model") {
            if (!parse_int32(value, 0, model_count - 1, v)) return "model wants 0..5, not '" + std::string(value) + "'";
            options.model = static_cast<int16_t>(v);
        } else if (name == "mode") {
            if (!parse_int32(value, 1, 16, v) || (v & (v - 1)) != 0)
                return "mode wants 1, 2, 4, 8 or 16, not '" + std::string(value) + "'";
            options.mode = static_cast<uint32_t>(v);
        } else if (name == "time") {
            if (!parse_int32(value, INT32_MIN, INT32_MAX, v)) return "time wants a 32-bit integer, not '" + std::string(value) + "'";
            options.time_ms = v;
            options.fixed = true;
        } else if (name == "fps") {
            if (!parse_int32(value, INT32_MIN, INT32_MAX, v)) return "fps wants a 32-bit integer, not '" + std::string(value) + "'";
            options.fps = v;
            fps_given = true;
        } else if (name == "overlay") {
            if (!parse_switch(value, options.overlay)) return "overlay wants 0 or 1, not '" + std::string(value) + "'";
            overlay_given = true;
        } else if (name == "vsync") {
            if (!parse_switch(value, options.vsync)) return "vsync wants 0 or 1, not '" + std::string(value) + "'";
            vsync_given = true;
        } else if (name == "watertight") {
            if (!parse_switch(value, options.watertight))
                return "watertight wants 0 or 1, not '" + std::string(value) + "'";
        } else {
            if (!is_plain_file_name(value)) return "car wants a file name beside the page, not '" + std::string(value) + "'";
            options.car = value;
        }
    }
    // The readout's number and the readout itself are set only for a fixed frame; the running page counts.
    if (fps_given && !options.fixed) return "fps is for a fixed frame (time), not the running page";
    if (overlay_given && !options.fixed) return "overlay is for a fixed frame (time), not the running page";
    if (vsync_given && options.fixed) return "vsync is for the running page, not a fixed frame (time)";
    return std::string();
}

}  // namespace

int run_program(int argc, char** argv)
{
    const std::string refused = parse_arguments(argc, argv);
    if (!refused.empty()) {
        fprintf(stderr, "pocket3d: %s\n", refused.c_str());
        return 2;
    }
    if (options.car.empty()) {
        start();
        return 0;
    }
    // The named file takes the place of the built-in copy and is read under its own name, so a refusal names
    // it; one that cannot be fetched is said in one line and leaves the car empty. It lands in a folder of its
    // own, where no other file can stand in for it.
    mkdir("/fetched", 0755);
    if (chdir("/fetched") != 0) {
        fprintf(stderr, "pocket3d: %s: no folder to fetch it into\n", options.car.c_str());
        return 1;
    }
    fetch_car_file(options.car.c_str());
    return 0;
}

}  // namespace pocket3d

// Called by the page's buttons: a console button number, applied between two frames like a key.
extern "C" EMSCRIPTEN_KEEPALIVE void pocket3d_press(int button)
{
    using namespace pocket3d;
    if (button < 0 || button > 255 || press_count >= press_queue_size) return;
    press_queue[press_count++] = static_cast<uint8_t>(button);
}

// Frames presented so far: lets a test wait for a frame and see frames advance.
extern "C" EMSCRIPTEN_KEEPALIVE int pocket3d_frames_shown() { return pocket3d::frames_shown; }

// The answer to the car file's request (fetch_car_file): HTTP status 200 with the file written beside the page's
// other files, another status, 0 for no answer, or -1 for a folder of that name on the server.
extern "C" EMSCRIPTEN_KEEPALIVE void pocket3d_car_fetched(int http_status)
{
    using namespace pocket3d;
    const char* name = options.car.c_str();
    // A folder stands in the file system as one, so the reader refuses it as on the desktop.
    if (http_status == -1) mkdir(name, 0755);
    else if (http_status == 0) fprintf(stderr, "pocket3d: %s: cannot fetch it: no answer from the server\n", name);
    else if (http_status != 200) fprintf(stderr, "pocket3d: %s: cannot fetch it: HTTP status %d\n", name, http_status);
    car_fetch_failed = http_status != 200 && http_status != -1;
    start();
}

// Loads the user's file, which the page has written at /yours/NAME: a model file into the car's slot (5) or a
// compact mesh into slot 1..4, and shows it. A file that does not load is said in one line naming it, and the
// slot keeps what it had. Returns 1 when the file was loaded.
extern "C" EMSCRIPTEN_KEEPALIVE int pocket3d_load_file(int slot, const char* name)
{
    using namespace pocket3d;
    if (!running) {
        fprintf(stderr, "pocket3d: %s: not loaded: the page is not running\n", name);
        return 0;
    }
    if (slot < 1 || slot > car_model) return 0;
    const std::string path = std::string("/yours/") + name;
    ModelSources sources = builtin_sources();
    std::vector<uint8_t> bytes;
    std::string why;
    if (slot == car_model) {
        sources.model_file = path;
    } else {
        why = read_mesh_file(path, bytes);
        sources.meshes[slot - 1] = byte_view(bytes.empty() ? 0 : &bytes[0], bytes.size());
        sources.mesh_names[slot - 1] = path;
    }
    Model loaded;
    if (why.empty()) why = build_model(loaded, slot, sources);
    else why = path + ": " + why;
    unlink(path.c_str());
    if (!why.empty()) {
        // The line names the file as the user knows it, as the desktop names the path it was given.
        fprintf(stderr, "pocket3d: %s: %s\n", name, why.substr(path.size() + 2).c_str());
        return 0;
    }
    model_table[static_cast<size_t>(slot)] = loaded;
    current_model = static_cast<int16_t>(slot);
    frame_stale = true;
    show_title();
    return 1;
}
