// vumintro: the show in a desktop window with its sound. Host options start
// with "--"; the first other word, or "--", starts the DOS command tail
// (any tail word switches the music off).
// The program and the software PC run on this thread in real time; each
// frame the loop reads the keyboard port, and this front end shows the
// screen and hands the user's keys to the keyboard controller.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/common/module_check.h"
#include "host/common/options.h"
#include "host/common/show.h"
#include "host/common/show_options.h"
#include "host/common/speaker.h"
#include "host/common/stop_signals.h"
#include "host/window/window.h"
#include "host/window/window_show.h"

namespace {

constexpr unsigned max_scale = 16;

host::Option aspect_option(host::Aspect& target) {
    return {"--aspect", "4:3|1:1", "the picture's shape: a CRT's 4:3 (default) or square pixels",
            [&target](const std::string& value) {
                if (value == "4:3") target = host::Aspect::crt_4_3;
                else if (value == "1:1") target = host::Aspect::square_pixels;
                else throw host::OptionError("--aspect takes 4:3 or 1:1, not '" + value + "'");
            }};
}

struct WindowOptions {
    host::WindowSettings window;
    unsigned scale = 0;
    bool sound_report = false;
};

host::CommandLine command_line(WindowOptions& o, host::ShowOptions& show) {
    return {
        "vumintro",
        "[OPTIONS] [--] [DOS COMMAND TAIL WORDS...]",
        "Shows the intro in a window with its music; Esc ends it. Any command tail word\n"
        "switches the music off. Window keys: F11 or Alt+Enter full screen, F10 next scale,\n"
        "Ctrl+F5 screenshot, Ctrl+Alt+F5 (or Ctrl+Shift+F5) video on/off, Pause pause,\n"
        "Ctrl+F7/Ctrl+F8 or keypad -/+ volume. Captures go to the current directory.",
        {
            host::whole_option("--scale", "N", "the whole-number scale of the picture to start with", o.scale, 1,
                               max_scale),
            host::switch_option("--fullscreen", "start in full screen", o.window.fullscreen),
            aspect_option(o.window.aspect),
            host::switch_option("--sound-report", "at the end, say how the sound went (underruns, buffers, delays)",
                                o.sound_report),
            host::dos_directory_option(show),
            host::assets_option(show),
        },
        {"vumintro", "vumintro --scale 2 --aspect 1:1", "vumintro --fullscreen nomusic",
         "vumintro --assets myintro/assets"},
        host::Words::command_tail,
    };
}

std::string current_directory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// The one line for a window that went away from outside.
const char* loss_message(host::WindowLoss loss) {
    return loss == host::WindowLoss::display_lost ? "the connection to the display was lost"
                                                  : "the window was destroyed from outside";
}

// The show in an open window, to its end; the exit status.
int run_show(host::Window& window, host::ShowOptions options, bool sound_report) {
    options.real_time = true;
    host::Show show(options);
    host::Speaker speaker(show.card());
    host::WindowShow window_show(window, show, speaker, current_directory());
    show.machine().keyboard().set_read_hook([&](unsigned frame) { window_show.on_frame(frame); });

    const int code = show.run();
    window_show.finish();
    speaker.finish();
    if (sound_report) std::fprintf(stderr, "vumintro: %s\n", speaker.report().c_str());
    else if (speaker.underruns() != 0)
        std::fprintf(stderr, "vumintro: the sound ran dry %u times\n", speaker.underruns());
    if (window.loss() != host::WindowLoss::none) {
        std::fprintf(stderr, "vumintro: %s; the show was ended\n", loss_message(window.loss()));
        return 1;
    }
    return show.started() ? code : 1;  // its line says why it did not
}

}  // namespace

int main(int argc, char** argv) {
    WindowOptions o;
    host::ShowOptions options;
    const host::CommandLine line = command_line(o, options);
    const std::vector<std::string> tail = host::parse_command_line(line, argc, argv);
    const std::string tune = host::check_block_tune(options.asset_block);
    if (!tune.empty()) host::command_line_error(line, "--assets: " + tune);
    o.window.scale = static_cast<int>(o.scale);
    options.command_tail = host::command_tail_of(tail);

    // One way for the stop signals: a request the frame polls. SIGPIPE is
    // ignored with them, so a display that goes away reaches the
    // lost-display path instead of ending the process at its socket.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    host::StopSignals stop_signals;
    int code = 1;
    {
        host::Window window;
        std::string error;
        if (!window.open(o.window, error)) {
            std::fprintf(stderr, "vumintro: %s\n", error.c_str());
            return 1;
        }
        code = run_show(window, options, o.sound_report);
    }
    if (host::StopSignals::requested()) {
        std::fprintf(stderr, "vumintro: %s ended the show\n", host::StopSignals::signal_name());
        host::StopSignals::end_by_signal();
    }
    return code;
}
