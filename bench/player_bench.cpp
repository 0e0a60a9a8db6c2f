// The cost of one interrupt's work for the player alone (fill_half_silence,
// clear_accumulator, mix_all_voices, convert_to_output, player_tick) in
// each output mode, on the built-in module and on an 8-channel module with
// every channel sounding. percent_of_half is the time of one interrupt's
// work as a share of the half it has to fit in while the card plays the other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "assets/assets.h"
#include "frame/dos_services.h"
#include "machine/machine.h"
#include "pc/sound_output.h"
#include "player/interrupt_work.h"
#include "player/mixer.h"
#include "player/module.h"
#include "player/player.h"

namespace {

struct Mode {
    u32 rate;       // output bytes a second the mixer computes for
    u8 stereo;
    u16 half;       // bytes of one DMA half
    u32 card_rate;  // bytes a second the card plays
};
constexpr Mode modes[] = {{22222, 0, 444, 22222}, {45454, 0, 908, 45454}, {44100, 1, 880, 45454}};

std::vector<u8> module_bytes(int which) {
    if (which == 0)
        return std::vector<u8>(asset_builtin_module, asset_builtin_module + asset_builtin_module_size);
    std::ifstream in(STRESS_MODULE, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// The output record and buffers as sound start leaves them, every voice silent.
bool start_output(const Mode& mode) {
    sound_output = SoundOutput{};
    sound_output.output_rate = mode.rate;
    sound_output.stereo = mode.stereo;
    sound_output.dma_buffer_length = u16(2 * mode.half);
    sound_output.dma_buffer = pc::FarAddress{0, block_allocate(u16(mode.half / 8 + 1))};
    clear_voices();
    return sound_output.dma_buffer.segment != 0 && alloc_mixer_buffers();
}

// Writes the module as the scratch file and loads it; true when it plays.
bool load(const std::vector<u8>& bytes) {
    const char name[] = "vumbench.mod";
    u16 handle = file_create(name);
    file_write(handle, bytes.data(), u16(bytes.size()));
    file_close(handle);
    init_player();
    load_module(name);
    file_delete(name);
    playing = 1;
    return module_status == ModuleStatus::ok;
}

void BM_PlayerInterrupt(benchmark::State& state) {
    const Mode& mode = modes[state.range(1) - 1];
    machine::MachineConfig config;
    config.working_directory = std::filesystem::temp_directory_path().string();
    machine::Machine pc(config);
    std::vector<u8> bytes = module_bytes(int(state.range(0)));
    if (bytes.empty() || !start_output(mode) || !load(bytes)) return state.SkipWithError("no module");
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sound_output.current_half ^= 1;
        refill_half_and_tick();
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    free_module();
    double half_seconds = double(mode.half) / mode.card_rate;
    state.counters["percent_of_half"] = 100 * elapsed.count() / double(state.iterations()) / half_seconds;
}
BENCHMARK(BM_PlayerInterrupt)
    ->ArgNames({"stress", "mode"})
    ->ArgsProduct({{0, 1}, {1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
