#include "host/window/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <atomic>

namespace host {
namespace {

std::atomic<WindowLoss> loss{WindowLoss::none};
Window watched = 0;

void note(WindowLoss what) {
    WindowLoss none = WindowLoss::none;
    loss.compare_exchange_strong(none, what);
}

// Requests on a destroyed window fail with BadWindow or BadDrawable; any
// other error is SDL probing what the server offers, which SDL expects to
// survive.
int on_error(Display*, XErrorEvent* error) {
    if (error->resourceid == watched && (error->error_code == BadWindow || error->error_code == BadDrawable))
        note(WindowLoss::window_destroyed);
    return 0;
}

int on_io_error(Display*) {
    note(WindowLoss::display_lost);
    return 0;
}

// Returning marks the connection dead: later Xlib calls on it do nothing.
void on_io_exit(Display*, void*) { note(WindowLoss::display_lost); }

}  // namespace

void watch_x11_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    watched = info.info.x11.window;
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(info.info.x11.display, on_io_exit, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void on_x11_event(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == watched) note(WindowLoss::window_destroyed);
}

WindowLoss window_loss() { return loss.load(); }

bool window_manager_running(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &data);
    if (data) XFree(data);
    return status == Success && type == XA_WINDOW && items == 1;
}

}  // namespace host
