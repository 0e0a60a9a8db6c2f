// VUMMIX.COM: the player's interrupt work on real DOS, written to a file, so
// that the 16-bit build's output can be compared byte for byte with
// vumintro-mod --raw on the software PC.
//
//   VUMMIX M TICKS FILE [P]     (M = output mode 1..3)
//
// Exactly as vumintro-mod renders: per tick, flip the half, fill it with
// silence, clear the sums, mix, convert, append the half to MIX.RAW, then
// run the player's tick. Return code 0 when every half was written.
// With P it writes no sound but PROFILE.TXT (step_timer.h): the time each
// step took over all ticks, and its longest run.
#include "frame/dos_services.h"
#include "frame/program.h"
#include "pc/pc.h"
#include "pc/sound_output.h"
#include "player/interrupt_work.h"
#include "player/mixer.h"
#include "player/module.h"
#include "player/player.h"
#include "tests/dosmix/step_timer.h"

namespace {

struct Mode {
    u32 output_rate;
    u8 stereo;
    u16 half;
};
constexpr Mode modes[] = {{22222, 0, 444}, {45454, 0, 908}, {44100, 1, 880}};

constexpr u16 tail_length = 0x80;
constexpr u16 tail_text = 0x81;

struct Arguments {
    u8 mode = 0;
    u32 ticks = 0;
    char file[64] = {};
    bool profile = false;
};

// The command tail: a mode digit, a decimal tick count, a file name.
bool parse_tail(Arguments& a) {
    pc::far_a.set(pc::psp_segment());
    u8 length = pc::far_a.read8(tail_length);
    u16 i = 0;
    auto at = [&](u16 k) { return static_cast<char>(pc::far_a.read8(static_cast<u16>(tail_text + k))); };
    auto skip_blanks = [&] { while (i < length && at(i) == ' ') ++i; };
    skip_blanks();
    if (i >= length || at(i) < '1' || at(i) > '3') return false;
    a.mode = static_cast<u8>(at(i++) - '0');
    skip_blanks();
    while (i < length && at(i) >= '0' && at(i) <= '9') a.ticks = a.ticks * 10 + static_cast<u32>(at(i++) - '0');
    skip_blanks();
    u16 n = 0;
    while (i < length && at(i) != ' ' && at(i) != '\r' && n + 1u < sizeof a.file) a.file[n++] = at(i++);
    skip_blanks();
    a.profile = i < length && (at(i) == 'P' || at(i) == 'p');
    return n > 0 && a.ticks > 0;
}

bool start_output(const Mode& m, u8 mode_number) {
    sound_output.output_mode = mode_number;
    sound_output.output_rate = m.output_rate;
    sound_output.stereo = m.stereo;
    sound_output.dma_buffer_length = static_cast<u16>(2 * m.half);
    Block dma = block_allocate(static_cast<u16>(m.half / 8 + 1));
    if (dma == 0) return false;
    sound_output.dma_buffer = pc::FarAddress{0, dma};
    clear_voices();
    return alloc_mixer_buffers();
}

u8 half_copy[908];

bool append_half(u16 out, u16 half) {
    u16 start = static_cast<u16>(sound_output.current_half != 0 ? half : 0);
    pc::far_a.set(sound_output.dma_buffer.segment);
    for (u16 i = 0; i < half; ++i) half_copy[i] = pc::far_a.read8(static_cast<u16>(start + i));
    return file_write(out, half_copy, half) == half;
}

enum Step { silence_and_clear, mix, convert, tick, step_count };
const char* const step_names[step_count] = {"fill_half_silence+clear_accumulator", "mix_all_voices",
                                             "convert_to_output", "player_tick"};

bool profile(const Arguments& a) {
    StepTimes times[step_count] = {};
    start_step_timer();
    for (u32 t = 0; t < a.ticks; ++t) {
        sound_output.current_half ^= 1;
        timed(times[silence_and_clear], [] {
            fill_half_silence();
            clear_accumulator();
        });
        timed(times[mix], [] { mix_all_voices(); });
        timed(times[convert], [] { convert_to_output(); });
        timed(times[tick], [] { player_tick(); });
    }
    stop_step_timer();
    free_module();
    return write_profile("ticks", a.ticks, step_names, times, step_count);
}

bool render(const Arguments& a) {
    const Mode& m = modes[a.mode - 1];
    if (!start_output(m, a.mode)) return false;
    init_player();
    load_module(a.file);
    if (!module_playable(module_status)) return false;
    playing = 1;
    if (a.profile) return profile(a);
    u16 out = file_create("MIX.RAW");
    if (out == 0) return false;
    bool written = true;
    for (u32 t = 0; t < a.ticks && written; ++t) {
        sound_output.current_half ^= 1;
        refill_half_and_tick();
        written = append_half(out, m.half);
    }
    file_close(out);
    free_module();
    return written;
}

}  // namespace

void program_main() {
    Arguments a;
    pc::dos_exit(parse_tail(a) && render(a) ? 0 : 1);
}
