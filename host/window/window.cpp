#include "host/window/window.h"

#include <cstdio>
#include <cstdlib>

#include "host/common/library_noise.h"
#include "host/common/scancodes.h"
#include "host/window/video_driver.h"

namespace host {
namespace {

constexpr int default_scale = 3;

int usable_scale(Aspect aspect) {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return default_scale;
    return largest_scale(bounds.w, bounds.h, aspect);
}

std::string display_name() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return display && *display ? display : wayland ? wayland : "";
}

SDL_Renderer* make_renderer(SDL_Window* window) {
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
    return r ? r : SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
}

}  // namespace

bool Window::open(const WindowSettings& settings, std::string& error) {
    settings_ = settings;
    DriverChoice choice = choose_video_drivers(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                                               std::getenv("WAYLAND_DISPLAY"));
    if (!choice.error.empty()) {
        error = choice.error;
        return false;
    }
    if (!choice.drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.drivers.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string display = display_name();
        error = "cannot open a window " + (display.empty() ? "without a display" : "on the display " + display) + ": " +
                SDL_GetError();
        return false;
    }
    {
        const LibraryNoiseMuted quiet;
        SDL_InitSubSystem(SDL_INIT_AUDIO);  // without sound the show runs silent
    }
    const int scale = std::min(settings.scale ? settings.scale : default_scale, usable_scale(settings.aspect));
    const PictureRect size = picture_box_at(scale, settings.aspect);
    window_ = SDL_CreateWindow("vumintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                               SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = make_renderer(window_);
    if (!renderer_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    settings_.scale = 0;  // in a window, the window's size is the scale
    const PictureRect smallest = picture_box_at(1, settings.aspect);
    SDL_SetWindowMinimumSize(window_, smallest.width, smallest.height);
    picture_ = std::make_unique<SharpPicture>(renderer_);
    watch_x11_window(window_);
    if (settings.fullscreen) {
        set_fullscreen(true);
        settings_.scale = settings.scale;  // in fullscreen, the picture's
    }
    return true;
}

Window::~Window() {
    // A window destroyed from outside, or its display, cannot be taken
    // down again without X errors: leave that to the process's exit.
    if (loss() != WindowLoss::none) return;
    picture_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void Window::show(const uint32_t* pixels) {
    if (loss() != WindowLoss::none) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    std::string error;
    if (!picture_->draw(pixels, layout_picture(width, height, settings_.aspect, settings_.scale), error)) {
        std::fprintf(stderr, "vumintro: cannot draw the picture: %s\n", error.c_str());
        return;
    }
    SDL_RenderPresent(renderer_);
}

WindowInput Window::poll() {
    WindowInput input;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        on_x11_event(event);
        if (event.type == SDL_QUIT) input.close = true;
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) take_key(event.key, input);
    }
    return input;
}

void Window::take_key(const SDL_KeyboardEvent& key, WindowInput& input) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool down = key.type == SDL_KEYDOWN;
    if (taken_.test(code)) {
        if (!down) taken_.reset(code);
        return;  // held or released: the press was the window's
    }
    const WindowKey action = down ? window_key(code, key.keysym.mod) : WindowKey::none;
    if (action == WindowKey::none) {
        for (uint8_t byte : set1_codes_for_usage(code, !down)) input.pc_codes.push_back(byte);
        return;
    }
    taken_.set(code);
    if (action == WindowKey::fullscreen) set_fullscreen(!fullscreen_);
    else if (action == WindowKey::next_scale) next_scale();
    else input.show_keys.push_back(action);
}

// SDL's fullscreen asks the window manager; with none (Xvfb alone) the
// window is moved over the whole screen instead, or SDL would draw for the
// screen's size into a window that kept its own.
void Window::set_fullscreen(bool on) {
    if (on == fullscreen_) return;
    fullscreen_ = on;
    if (on) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        desktop_sized_ = !window_manager_running(window_);
        SDL_Rect screen;
        if (!desktop_sized_ || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) {
            desktop_sized_ = false;
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
        return;
    }
    settings_.scale = 0;  // back in a window, the picture fills it again
    if (!desktop_sized_) SDL_SetWindowFullscreen(window_, 0);
    desktop_sized_ = false;
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
}

// In a window the next whole-number scale is the window's next size; in
// fullscreen it is the picture's, and after the largest comes the fill.
void Window::next_scale() {
    if (fullscreen_) {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_, &width, &height);
        const int largest = largest_scale(width, height, settings_.aspect);
        settings_.scale = settings_.scale >= largest ? 0 : settings_.scale + 1;
        std::fprintf(stderr, settings_.scale ? "vumintro: scale %d\n" : "vumintro: scale to fit\n", settings_.scale);
        return;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const int scale = largest_scale(width, height, settings_.aspect) % usable_scale(settings_.aspect) + 1;
    const PictureRect size = picture_box_at(scale, settings_.aspect);
    SDL_SetWindowSize(window_, size.width, size.height);
    std::fprintf(stderr, "vumintro: scale %d\n", scale);
}

}  // namespace host
