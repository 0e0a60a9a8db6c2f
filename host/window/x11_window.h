// What the window needs to know of X11 that SDL does not tell.
//
// The process stays alive when the X server goes away or destroys the
// window from outside (xkill, a lost connection, a client's XDestroyWindow).
// Xlib's default handlers end the process at once, with the program still
// running and its scratch file on the disk; these handlers only take note,
// so that the window can end the show through its normal teardown.
#pragma once
#include <SDL.h>

namespace host {

enum class WindowLoss { none, window_destroyed, display_lost };

// Watches the X11 connection of `window`; does nothing on other drivers.
// Enables SDL's window-system events, which on_x11_event() reads.
void watch_x11_window(SDL_Window* window);
// Looks at one SDL event for the destruction of the watched window.
void on_x11_event(const SDL_Event& event);
// What has happened to the window so far.
WindowLoss window_loss();

// Whether a window manager looks after `window`: always under Wayland;
// on X11 when one has announced itself on the root window. Without one,
// asking SDL for fullscreen changes nothing on the screen.
bool window_manager_running(SDL_Window* window);

}  // namespace host
