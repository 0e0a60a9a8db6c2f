// One module file played on a fresh software PC, exactly as the sound
// interrupt drives the player: shared by the fuzzer and the tests that play
// modules nobody here wrote. A read or write outside a block aborts the run
// (the machine's far windows check every access), so getting a result back
// means the whole run stayed inside the blocks it owned.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine/machine.h"
#include "pc/sound_output.h"
#include "player/channels.h"
#include "player/interrupt_work.h"
#include "player/mixer.h"
#include "player/module.h"
#include "player/player.h"
#include "player/voices.h"

namespace module_run {

// The card's three output modes as the mixer sees them.
struct OutputMode {
    uint8_t number;
    uint32_t rate;  // output bytes a second the mixer computes for
    bool stereo;
    uint16_t half;  // bytes of one DMA half
};
inline constexpr OutputMode output_modes[] = {
    {1, 22222, false, 444}, {2, 45454, false, 908}, {3, 44100, true, 880}};

// What a run leaves: the loader's verdict, its header values, and how many
// converted bytes were not silence.
struct Outcome {
    ModuleStatus status = ModuleStatus::none;
    uint8_t channels = 0;
    uint8_t song_length = 0;
    uint8_t patterns = 0;
    uint32_t sounding_bytes = 0;
};

// Interrupts a run plays in each mode: past the 256 ticks after which a
// row held by speed 0 is read again.
inline constexpr int ticks_per_mode = 300;

// The scratch file's DOS name inside the run's working directory.
inline constexpr char scratch_name[] = "fuzz.mod";

// One mode's run: the mode and its interrupts.
struct ModeRun {
    const OutputMode* mode;
    int ticks;
};

namespace detail {
inline const OutputMode* mode = nullptr;
inline const ModeRun* runs = nullptr;
inline size_t run_count = 0;
inline bool count_sound = true;
inline Outcome* outcome = nullptr;

inline void count_sounding_bytes() {
    const uint8_t* memory = machine::current().memory();
    uint32_t start = (uint32_t(sound_output.dma_buffer.segment) << 4) + sound_output.dma_buffer.offset +
                     (sound_output.current_half != 0 ? mode->half : 0);
    for (uint16_t i = 0; i < mode->half; ++i) outcome->sounding_bytes += memory[start + i] != 0x80;
}

inline void release(Block& block) {
    block_free(block);
    block = 0;
}

// The sound start as far as the mixer sees it, then the program's part:
// init_player, load_module, playing, and one interrupt's work per tick;
// then every block given back, so that the next mode starts on the memory
// a fresh PC has.
inline void play_mode(int ticks) {
    sound_output = SoundOutput{};
    sound_output.output_mode = mode->number;
    sound_output.output_rate = mode->rate;
    sound_output.stereo = mode->stereo ? 1 : 0;
    sound_output.dma_buffer_length = uint16_t(2 * mode->half);
    Block dma = block_allocate(uint16_t(mode->half / 8 + 1));
    if (dma == 0) std::abort();  // 640 KB always hold the buffers
    sound_output.dma_buffer = pc::FarAddress{0, dma};
    clear_voices();
    if (!alloc_mixer_buffers()) std::abort();
    init_player();
    load_module(scratch_name);
    outcome->status = module_status;
    outcome->channels = channel_count;
    outcome->song_length = module_header.song_length;
    outcome->patterns = pattern_count;
    playing = 1;
    // A refused module leaves nothing to play; the halves stay silent.
    int played = module_playable(module_status) ? ticks : 0;
    for (int i = 0; i < played; ++i) {
        sound_output.current_half ^= 1;
        refill_half_and_tick();
        if (count_sound) count_sounding_bytes();
    }
    free_module();
    release(mix_accumulator);
    release(clip_table);
    release(dma);
}

// Each mode in turn. Block 0 ("no block") reaches the vector table through
// a far window, so a write through a missing block would land there: the
// table must come out as it went in; and the player must give back all it
// took.
inline void program() {
    const uint8_t* memory = machine::current().memory();
    std::array<uint8_t, machine::layout::vector_table_bytes> vectors;
    std::copy(memory, memory + vectors.size(), vectors.begin());
    const u16 free_at_start = machine::current().dos_memory().largest_free();
    for (size_t r = 0; r < run_count; ++r) {
        mode = runs[r].mode;
        play_mode(runs[r].ticks);
        if (machine::current().dos_memory().largest_free() != free_at_start) {
            std::fprintf(stderr, "module run: the player kept memory after free_module\n");
            std::abort();
        }
    }
    if (!std::equal(vectors.begin(), vectors.end(), memory)) {
        std::fprintf(stderr, "module run: the player wrote into the vector table\n");
        std::abort();
    }
}
}  // namespace detail

// Writes `size` bytes as the scratch module into `directory` (which must
// exist) and plays it in each of `runs` in turn on one new machine; a
// module the loader refuses is not played. The outcome is the last run's,
// its sounding_bytes summed over the runs, or 0 without `count_sound` (a
// run that needs only to stay inside its blocks, as the fuzzer's).
inline Outcome play_runs(const std::filesystem::path& directory, const uint8_t* data, size_t size,
                         const ModeRun* runs, size_t run_count, bool count_sound = true) {
    std::ofstream(directory / scratch_name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    machine::MachineConfig config;
    config.working_directory = directory.string();
    machine::Machine pc_machine(config);
    Outcome outcome;
    detail::runs = runs;
    detail::run_count = run_count;
    detail::count_sound = count_sound;
    detail::outcome = &outcome;
    pc_machine.run(detail::program, "");
    return outcome;
}

// The same for one mode and `ticks` interrupts.
inline Outcome play(const std::filesystem::path& directory, const uint8_t* data, size_t size,
                    const OutputMode& mode, int ticks) {
    const ModeRun run{&mode, ticks};
    return play_runs(directory, data, size, &run, 1);
}

}  // namespace module_run
