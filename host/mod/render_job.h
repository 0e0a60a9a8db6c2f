// vumintro-mod's renderings: one module through the player on a software
// PC of its own, exactly as the sound interrupt drives it (one interrupt's
// buffer work and one tick per DMA half), to raw bytes and WAVs.
#pragma once
#include <string>

#include "host/common/stop_signals.h"
#include "host/mod/player_driver.h"

namespace host::mod {

// The longest rendering, in ticks: a day of playing.
constexpr long longest_rendering = 50 * 86400;

// What every rendering of one call shares.
struct RenderSettings {
    int mode = 3;
    long ticks = -1;  // a length given; -1: `passes` passes of the song
    int passes = 1;
    int start_order = 0;
    bool progress = false;  // a progress line on standard error
};

// One rendering of one module.
struct RenderTarget {
    std::string file;
    std::string raw, wav;  // empty: not written; "-": standard output
    ChannelMask muted = 0;
    bool print_facts = true;  // the header lines, before the rendering
};

// Renders `target`; the exit status: 0 when every output is in place, 1
// when the module was refused or a write failed (nothing is left), 2 when
// an output could not be opened. A stop signal removes what was written
// and ends the process by that signal.
int render_module(const RenderSettings& settings, const RenderTarget& target, StopSignals& stop);

// One WAV per channel not in `muted`, `folder`/NAME-N.wav (NAME the module
// file's name without its extension): the channel alone through the same
// mixer, as long as the whole rendering. The folder is made if missing.
int render_stems(const RenderSettings& settings, const std::string& file, const std::string& folder,
                 ChannelMask muted, StopSignals& stop);

}  // namespace host::mod
