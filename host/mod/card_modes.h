// The card's three output modes as vumintro-mod renders and plays them,
// and the sound start a rendering makes without a card.
#pragma once
#include <cstdint>
#include <string>

namespace host::mod {

struct Mode {
    uint32_t output_rate;  // what the mixer computes for
    bool stereo;
    uint16_t half;         // bytes of one DMA half: one player tick
    uint32_t card_rate;    // bytes a second the card plays
};

// Mode 1 to 3.
const Mode& card_mode(int mode);

// Seconds of `ticks` ticks on the mode's clock.
double tick_seconds(const Mode& mode, long ticks);

// "m:ss.cc" for a time in seconds.
std::string clock_time(double seconds);

// Sound start as far as the mixer sees it, inside a run on the software
// PC: the output record, the DMA buffer and the mixer's buffers, every
// voice silent. False when a buffer could not be allocated.
bool start_output_without_card(int mode);

}  // namespace host::mod
