// A software PC for the player's tests: a temp working directory for
// module files, the program run inside Machine::run, and the interrupt's
// buffer work as one call.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "pc/sound_output.h"
#include "player/channels.h"
#include "player/interrupt_work.h"
#include "player/mixer.h"
#include "player/module.h"
#include "player/player.h"
#include "player/voices.h"
#include "tests/player/module_builder.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"

namespace test {

struct OutputMode {
    uint32_t rate;
    bool stereo;
    uint16_t half;
};
constexpr OutputMode mono_22222{22222, false, 444};
constexpr OutputMode mono_45454{45454, false, 908};
constexpr OutputMode stereo_44100{44100, true, 880};

class PlayerMachine {
public:
    // `look_ups`: the mixer takes its look-up paths, as on a 386.
    // `wide_loops`: the hot loops take their host forms (pc/far.h).
    explicit PlayerMachine(unsigned memory_kb = 640, bool look_ups = false, bool wide_loops = true)
        : scratch_("vumplayer"), machine_(config(memory_kb, look_ups, wide_loops)) {}

    // Runs `body` as the program on the machine; returns its return code.
    int run(const std::function<void()>& body) {
        body_ = &body;
        return machine_.run([] { (*body_)(); }, "");
    }

    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        test::write_bytes(scratch_.path() / name, bytes);
    }

    // Inside run: the output record and buffers as sound start leaves them.
    static void start_output(OutputMode mode) {
        sound_output = SoundOutput{};
        sound_output.output_rate = mode.rate;
        sound_output.stereo = mode.stereo ? 1 : 0;
        sound_output.dma_buffer_length = uint16_t(2 * mode.half);
        sound_output.dma_buffer = pc::FarAddress{0, block_allocate(uint16_t(mode.half / 8 + 1))};
        clear_voices();
        ASSERT_TRUE(alloc_mixer_buffers());
    }

    // Inside run: init_player, load_module of `name`, playing set.
    static void load(const char* name) {
        init_player();
        load_module(name);
        playing = 1;
    }

    // Inside run: one interrupt's buffer work and tick; the converted half.
    std::vector<uint8_t> interrupt() {
        sound_output.current_half ^= 1;
        refill_half_and_tick();
        std::vector<uint8_t> half = dma_half();
        return half;
    }

    std::vector<uint8_t> dma_half() const {
        uint16_t h = uint16_t(sound_output.dma_buffer_length / 2);
        const uint8_t* start = machine_.memory() + (uint32_t(sound_output.dma_buffer.segment) << 4) +
                               sound_output.dma_buffer.offset + (sound_output.current_half ? h : 0);
        return std::vector<uint8_t>(start, start + h);
    }

    const uint8_t* block(Block b) const { return machine_.memory() + (uint32_t(b) << 4); }
    uint32_t reach(Block b) const { return machine_.far_reach(b); }
    machine::Machine& machine() { return machine_; }

private:
    machine::MachineConfig config(unsigned memory_kb, bool look_ups, bool wide_loops) const {
        machine::MachineConfig c = scratch_.config(memory_kb);
        c.look_ups_beat_multiplies = look_ups;
        c.wide_loops = wide_loops;
        return c;
    }

    ScratchDirectory scratch_;
    machine::Machine machine_;
    static inline const std::function<void()>* body_ = nullptr;
};

// A looped square wave sample of `words` words.
inline Sample square_sample(uint16_t words, uint8_t volume = 64) {
    Sample s{words, volume, 0, words, {}};
    for (int i = 0; i < 2 * words; ++i) s.data.push_back(i % 16 < 8 ? 0x40 : 0xC0);
    return s;
}

}  // namespace test
