// The only file that includes SDL: the screen, the buttons, the clock and the hand-over to the console menu.
// Built for the console (POCKET3D_CONSOLE: joystick 0 required, the menu takes over at the end) or for a
// desktop (a window, a keyboard, an optional gamepad, exit status instead of a menu).
#include <SDL/SDL.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/frame_loop.h"
#include "app/platform.h"
#include "raster/render.h"

namespace pocket3d {
namespace {

SDL_Surface* screen = nullptr;
SDL_Joystick* joystick = nullptr;

#if POCKET3D_CONSOLE
constexpr bool console = true;
#else
constexpr bool console = false;
#endif

// Where the frame is drawn when the screen surface is not exactly 320x240 RGB565 with 640-byte rows (or is
// scaled up): SDL converts it when presenting.
std::array<std::uint16_t, frame_pixels> offscreen{};
SDL_Surface* offscreen_surface = nullptr;   // wraps offscreen, or its scaled copy
int scale = console ? 1 : 2;

void return_to_menu()
{
    (void)chdir("/usr/gp2x");
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}

[[noreturn]] void fail_set_up(const char* step)
{
    const std::string reason = SDL_GetError();
    if (console) return_to_menu();   // does not come back when the menu starts
    std::fprintf(stderr, "pocket3d: %s failed: %s\n", step, reason.empty() ? "no reason given" : reason.c_str());
    std::exit(1);
}

bool screen_is_frame_buffer(const SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    return s->w == screen_width && s->h == screen_height && s->pitch == screen_width * 2 && f->BitsPerPixel == 16 &&
           f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F;
}

std::string window_title()
{
    return std::string("pocket3d - ") + model_name(current_model) + " - " + render_mode_name(render_mode);
}

void start_up()
{
    // On a desktop the screen is a window: without a display SDL would fall back to drawing ASCII art in the
    // terminal, so ask for X11 unless the user chose a driver.
    if (!console) setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) fail_set_up("SDL_Init (video and joystick)");
    screen = SDL_SetVideoMode(screen_width * scale, screen_height * scale, 16, SDL_SWSURFACE);
    if (screen == nullptr) fail_set_up("SDL_SetVideoMode (320x240, 16 bits)");
    if (console || SDL_NumJoysticks() > 0) {
        joystick = SDL_JoystickOpen(0);
        if (joystick == nullptr && console) fail_set_up("SDL_JoystickOpen (joystick 0)");
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (!console) SDL_WM_SetCaption(window_title().c_str(), "pocket3d");
    if (scale != 1 || !screen_is_frame_buffer(screen)) {
        offscreen_surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_width * scale, screen_height * scale, 16,
                                                 0xF800, 0x07E0, 0x001F, 0);
        if (offscreen_surface == nullptr) fail_set_up("SDL_CreateRGBSurface (frame copy)");
    }
    for (const std::string& refused : build_tables()) std::fprintf(stderr, "pocket3d: %s\n", refused.c_str());
}

// Copies the frame into the scaled surface, each pixel a scale x scale block, and lets SDL convert it.
void present_offscreen()
{
    SDL_LockSurface(offscreen_surface);
    auto* base = static_cast<std::uint8_t*>(offscreen_surface->pixels);
    for (int y = 0; y < screen_height; ++y) {
        for (int sy = 0; sy < scale; ++sy) {
            auto* row = reinterpret_cast<std::uint16_t*>(base + (y * scale + sy) * offscreen_surface->pitch);
            for (int x = 0; x < screen_width; ++x)
                for (int sx = 0; sx < scale; ++sx) row[x * scale + sx] = offscreen[static_cast<std::size_t>(y * screen_width + x)];
        }
    }
    SDL_UnlockSurface(offscreen_surface);
    SDL_BlitSurface(offscreen_surface, nullptr, screen, nullptr);
}

// Desktop keys onto console buttons: the emulators' keys and the obvious ones.
int button_for_key(SDLKey key)
{
    switch (key) {
    case SDLK_RETURN: case SDLK_ESCAPE: return button_start;
    case SDLK_q: case SDLK_RIGHT: return button_l;
    case SDLK_w: case SDLK_LEFT: return button_r;
    case SDLK_z: case SDLK_DOWN: return button_a;
    case SDLK_x: case SDLK_UP: return button_b;
    default: return -1;
    }
}

void drain_events()
{
    static SDL_Event event;
    while (SDL_PollEvent(&event)) {
        int button = -1;
        if (event.type == SDL_JOYBUTTONDOWN) button = event.jbutton.button;
        else if (!console && event.type == SDL_KEYDOWN) button = button_for_key(event.key.keysym.sym);
        else if (!console && event.type == SDL_QUIT) button = button_start;   // the window's close button
        if (button >= 0) handle_button(static_cast<std::uint8_t>(button));
    }
}

void frame_loop()
{
    std::string title = window_title();
    while (true) {
        SDL_LockSurface(screen);
        const FrameBuffer frame(offscreen_surface ? offscreen.data() : static_cast<std::uint16_t*>(screen->pixels),
                                frame_pixels);
        draw_pass(frame, SDL_GetTicks);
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

bool parse_arguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            const long s = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || s < 1 || s > 6) return false;
            scale = static_cast<int>(s);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int run_program(int argc, char** argv)
{
    if (!console && !parse_arguments(argc, argv)) {
        std::fprintf(stderr, "usage: pocket3d [--scale N]   (N = 1..6, the window is 320N x 240N; default 2)\n");
        return 2;
    }
    start_up();
    frame_loop();
    SDL_Quit();
    if (console) return_to_menu();
    return 0;
}

}  // namespace pocket3d
