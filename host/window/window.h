// The desktop window: the picture drawn sharp at the right shape, the
// keyboard read as the PC's scan codes, and the window's own keys.
#pragma once
#include <SDL.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/window/picture_layout.h"
#include "host/window/sharp_picture.h"
#include "host/window/window_keys.h"
#include "host/window/x11_window.h"

namespace host {

struct WindowSettings {
    int scale = 0;  // 0: the window's default size and a picture that fills it
    bool fullscreen = false;
    Aspect aspect = Aspect::crt_4_3;
};

// What the user did since the last look.
struct WindowInput {
    std::vector<uint8_t> pc_codes;       // set-1 bytes for the keyboard controller
    std::vector<WindowKey> show_keys;    // screenshot, video, pause and volume presses
    bool close = false;                  // the close button or the window manager
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window on a real display; false with `error` (one line)
    // when there is none.
    bool open(const WindowSettings& settings, std::string& error);
    // Shows 320x200 ARGB pixels; nothing once the window is lost.
    void show(const uint32_t* pixels);
    // Takes the pending events.
    WindowInput poll();
    // Whether the window or its display went away from outside.
    WindowLoss loss() const { return window_loss(); }

private:
    void take_key(const SDL_KeyboardEvent& key, WindowInput& input);
    void set_fullscreen(bool on);
    void next_scale();

    WindowSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SharpPicture> picture_;
    bool fullscreen_ = false;
    bool desktop_sized_ = false;  // fullscreen without a window manager: the window covers the screen
    SDL_Rect windowed_{};         // where the window was before fullscreen
    std::bitset<SDL_NUM_SCANCODES> taken_;  // window keys held down: their release is the window's too
};

}  // namespace host
