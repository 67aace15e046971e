// The desktop keys onto console buttons, for the shells that include SDL (the window and the web page): the
// emulators' keys and the obvious ones. -1 for a key that is no button.
#pragma once

#include <SDL/SDL.h>

#include "app/frame_loop.h"

namespace pocket3d {

inline int button_for_key(int key)
{
    switch (key) {
    case SDLK_RETURN: case SDLK_ESCAPE: return button_start;
    case SDLK_TAB: case SDLK_SPACE: return button_select;
    case SDLK_q: case SDLK_RIGHT: return button_l;
    case SDLK_w: case SDLK_LEFT: return button_r;
    case SDLK_z: case SDLK_DOWN: return button_a;
    case SDLK_x: case SDLK_UP: return button_b;
    default: return -1;
    }
}

}  // namespace pocket3d
