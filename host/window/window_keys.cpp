#include "host/window/window_keys.h"

namespace host {

WindowKey window_key(SDL_Scancode key, Uint16 modifiers) {
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool alt = modifiers & KMOD_ALT;
    const bool shift = modifiers & KMOD_SHIFT;
    switch (key) {
    case SDL_SCANCODE_F11: return WindowKey::fullscreen;
    case SDL_SCANCODE_RETURN: return alt ? WindowKey::fullscreen : WindowKey::none;
    case SDL_SCANCODE_F10: return WindowKey::next_scale;
    case SDL_SCANCODE_F5: return ctrl ? (alt || shift ? WindowKey::video : WindowKey::screenshot) : WindowKey::none;
    case SDL_SCANCODE_PAUSE: return WindowKey::pause;
    case SDL_SCANCODE_F7: return ctrl ? WindowKey::volume_down : WindowKey::none;
    case SDL_SCANCODE_F8: return ctrl ? WindowKey::volume_up : WindowKey::none;
    case SDL_SCANCODE_KP_MINUS: return WindowKey::volume_down;
    case SDL_SCANCODE_KP_PLUS: return WindowKey::volume_up;
    default: return WindowKey::none;
    }
}

}  // namespace host
