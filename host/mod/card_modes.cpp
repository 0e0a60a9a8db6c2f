/*
 * Keeps the table of the three output modes, from which tick lengths and a sound start without a
 * card are worked out; clock_time turns the resulting seconds into text.
 */
#include "host/mod/card_modes.h"

#include <cstdio>

#include "frame/dos_services.h"
#include "player/mixer.h"
#include "pc/sound_output.h"

namespace host::mod {
namespace {

const Mode modes[] = {{22222, false, 444, 22222}, {45454, false, 908, 45454}, {44100, true, 880, 45454}};

}  // namespace

const Mode& card_mode(int mode) { return modes[mode - 1]; }

// In mode 3 a tick is 880 / 45454, about 0.0194 s.
double tick_seconds(const Mode& mode, long ticks) { return double(ticks) * mode.half / mode.card_rate; }

std::string clock_time(double seconds) {
    const long hundredths = long(seconds * 100 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

bool start_output_without_card(int mode) {
    const Mode& m = card_mode(mode);
    sound_output = SoundOutput{};
    sound_output.output_mode = uint8_t(mode);
    sound_output.output_rate = m.output_rate;
    sound_output.stereo = m.stereo ? 1 : 0;
    sound_output.dma_buffer_length = uint16_t(2 * m.half);
    // Counted in 16-byte paragraphs: two halves of 880 bytes take 110, and 880 / 8 + 1 gives 111,
    // one to spare.
    Block dma = block_allocate(uint16_t(m.half / 8 + 1));
    if (dma == 0) return false;
    sound_output.dma_buffer = pc::FarAddress{0, dma};
    clear_voices();
    return alloc_mixer_buffers();
}

}  // namespace host::mod
