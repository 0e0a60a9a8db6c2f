// The keys the window keeps for itself, as a DOS emulator's user knows
// them. They never reach the PC's keyboard controller; every other key does.
#pragma once
#include <SDL.h>

namespace host {

enum class WindowKey {
    none,          // a key for the PC
    fullscreen,    // F11, Alt+Enter
    next_scale,    // F10
    screenshot,    // Ctrl+F5
    video,         // Ctrl+Alt+F5 or, where the X server keeps that for itself, Ctrl+Shift+F5: start or stop
    pause,         // Pause, Alt+Pause
    volume_down,   // Ctrl+F7, keypad -
    volume_up,     // Ctrl+F8, keypad +
};

// What a key press means to the window, given the modifiers held.
WindowKey window_key(SDL_Scancode key, Uint16 modifiers);

}  // namespace host
