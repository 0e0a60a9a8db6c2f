// Which of SDL's video drivers the window may use. SDL falls back to its
// offscreen driver when no display answers, and the show would then run
// unseen; the window accepts only a real display unless the user names a
// driver with SDL_VIDEODRIVER.
#pragma once
#include <string>

namespace host {

struct DriverChoice {
    std::string drivers;  // for SDL's video driver hint; "" = the user's own choice
    std::string error;    // set when there is no display to try
};

// The drivers to try, from the environment's SDL_VIDEODRIVER, DISPLAY and
// WAYLAND_DISPLAY (each may be null).
DriverChoice choose_video_drivers(const char* sdl_videodriver, const char* display, const char* wayland_display);

}  // namespace host
