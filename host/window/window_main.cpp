// vumintro: the show in a desktop window with its sound. Host options start
// with "--"; the first other word, or "--", starts the DOS command tail
// (any tail word switches the music off).
// The program and the software PC run on this thread in real time; each
// frame the loop reads the keyboard port, this front end shows the screen,
// hands SDL's events to the keyboard controller and feeds the audio ring.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/common/options.h"
#include "host/common/scancodes.h"
#include "host/common/show.h"
#include "host/common/show_options.h"
#include "host/common/speaker.h"

namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int display_height = 240;  // a CRT shows mode 13h at 4:3
constexpr u8 esc_make_code = 0x01;

class Window {
public:
    bool open(std::string& error);
    ~Window();
    // Shows the mode 13h screen through the DAC.
    void present(const machine::Machine& m);
    // Handles pending events; false once the user asked to close the window.
    bool pump(machine::Machine& m);

private:
    void toggle_fullscreen();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>(screen_width * screen_height);
};

bool Window::open(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    window_ = SDL_CreateWindow("vumintro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               screen_width * 3, display_height * 3, SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_ && window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     screen_width, screen_height);
    if (!texture_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, screen_width, display_height);
    return true;
}

Window::~Window() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void Window::present(const machine::Machine& m) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        auto c = [&](int k) { return static_cast<uint32_t>((m.vga().dac(i, k) << 2) | (m.vga().dac(i, k) >> 4)); };
        colours[i] = 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
    }
    auto screen = m.screen();
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = colours[screen[i]];
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), screen_width * 4);

    // The largest whole factor of 320x240 that fits, centred.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    int factor = std::max(1, std::min(w / screen_width, h / display_height));
    SDL_Rect target{(w - screen_width * factor) / 2, (h - display_height * factor) / 2,
                    screen_width * factor, display_height * factor};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void Window::toggle_fullscreen() {
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::pump(machine::Machine& m) {
    bool open = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) open = false;
        if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
        const SDL_Keysym& key = event.key.keysym;
        const bool down = event.type == SDL_KEYDOWN;
        const bool alt_enter = key.scancode == SDL_SCANCODE_RETURN && (key.mod & KMOD_ALT);
        if (alt_enter || key.scancode == SDL_SCANCODE_F11) {
            if (down && !event.key.repeat) toggle_fullscreen();
            continue;  // window keys are not the PC's
        }
        for (u8 code : host::set1_codes_for_usage(key.scancode, !down)) m.key(code);
    }
    return open;
}

host::CommandLine command_line(host::ShowOptions& options) {
    return {
        "vumintro",
        "[OPTIONS] [--] [DOS COMMAND TAIL WORDS...]",
        "Shows the intro in a window with its music; Esc ends it. Alt+Enter or F11 toggles\n"
        "full screen. Any command tail word switches the music off.",
        {host::dos_directory_option(options), host::assets_option(options)},
        {"vumintro", "vumintro nomusic", "vumintro --assets myintro/assets"},
        host::Words::command_tail,
    };
}

}  // namespace

int main(int argc, char** argv) {
    host::ShowOptions options;
    const std::vector<std::string> tail = host::parse_command_line(command_line(options), argc, argv);
    Window window;
    std::string error;
    if (!window.open(error)) {
        std::fprintf(stderr, "vumintro: cannot open a window (no display?): %s\n", error.c_str());
        return 1;
    }
    options.real_time = true;
    options.command_tail = host::command_tail_of(tail);
    host::Show show(options);
    machine::Machine& m = show.machine();

    host::Speaker speaker(show.card());

    bool closing = false;
    m.keyboard().set_read_hook([&](unsigned) {
        window.present(m);
        if (!window.pump(m)) closing = true;
        if (closing) m.key(esc_make_code);  // closing the window is Esc
        if (show.card()) show.card()->catch_up();
    });
    int code = show.run();
    speaker.finish();
    if (speaker.underruns() != 0)
        std::fprintf(stderr, "vumintro: the sound ran dry %u times\n", speaker.underruns());
    return code;
}
