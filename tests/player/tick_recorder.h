// Runs a module tick by tick and records what the renderer sees after each tick.
#pragma once
#include <vector>

#include "tests/player/player_machine.h"

namespace test {

struct Snapshot {
    int order;  // before the tick
    int row;    // before the tick
    uint16_t period;
    uint8_t volume;
    uint32_t position;
    uint8_t active;
    uint8_t vibrato_param;
};

// Loads `module`, sets `playing` and runs `ticks` ticks (no mixing),
// recording `channel` after each.
inline std::vector<Snapshot> record_ticks(const ModuleFile& module, int ticks, int channel = 0,
                                          OutputMode mode = mono_22222) {
    PlayerMachine pcm;
    pcm.write_file("t.mod", module.bytes());
    std::vector<Snapshot> out;
    pcm.run([&] {
        PlayerMachine::start_output(mode);
        PlayerMachine::load("t.mod");
        for (int t = 0; t < ticks; ++t) {
            int o = order_pos, r = row;
            player_tick();
            const ChannelState& c = channels[channel];
            out.push_back({o, r, c.period, c.volume, c.position, c.active, c.vibrato_param});
        }
    });
    return out;
}

inline std::vector<uint16_t> periods(const std::vector<Snapshot>& s, size_t from = 0) {
    std::vector<uint16_t> out;
    for (size_t i = from; i < s.size(); ++i) out.push_back(s[i].period);
    return out;
}

inline std::vector<uint8_t> volumes(const std::vector<Snapshot>& s, size_t from = 0) {
    std::vector<uint8_t> out;
    for (size_t i = from; i < s.size(); ++i) out.push_back(s[i].volume);
    return out;
}

// A module whose channel 0 plays sample 1 (a long square wave at `volume`).
inline ModuleFile one_channel_module(uint8_t volume = 64) {
    ModuleFile m;
    m.samples.push_back(square_sample(512, volume));
    m.samples.push_back(square_sample(256, 20));
    m.samples.push_back(square_sample(128, 50));
    m.at(0, 0, 0) = {};
    return m;
}

}  // namespace test
