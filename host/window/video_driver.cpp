#include "host/window/video_driver.h"

namespace host {
namespace {

bool set(const char* variable) { return variable != nullptr && *variable != 0; }

}  // namespace

DriverChoice choose_video_drivers(const char* sdl_videodriver, const char* display, const char* wayland_display) {
    if (set(sdl_videodriver)) return {};
    std::string drivers;
    // X11 first, as SDL orders them: under Wayland it is XWayland.
    if (set(display)) drivers = "x11";
    if (set(wayland_display)) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty())
        return {"", "no display: neither DISPLAY nor WAYLAND_DISPLAY is set "
                    "(SDL_VIDEODRIVER=offscreen runs the show unseen)"};
    return {drivers, ""};
}

}  // namespace host
