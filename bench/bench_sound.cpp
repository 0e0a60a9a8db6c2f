// The cost of one sound interrupt (acknowledges, restart, refill, mix,
// convert, player tick) with the built-in module playing, per output mode.
// percent_of_half is the time of one interrupt as a share of the half it
// has to fit in while the card plays the other one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "assets/assets.h"
#include "frame/dos_services.h"
#include "machine/cards.h"
#include "machine/machine.h"
#include "pc/sound_output.h"
#include "player/player.h"
#include "sound/sound.h"

namespace {

machine::MachineConfig temp_directory() {
    machine::MachineConfig c;
    c.working_directory = std::filesystem::temp_directory_path().string();
    return c;
}

void BM_SoundInterrupt(benchmark::State& state) {
    machine::Machine pc(temp_directory());
    machine::CardConfig config;
    config.type = machine::CardType(state.range(0));
    machine::install_card(pc, config);
    sound_output = SoundOutput{};
    if (!detect_card() || !sound_init()) return state.SkipWithError("no card");
    const char name[] = "vumbench.mod";
    u16 handle = file_create(name);
    file_write(handle, asset_builtin_module, u16(asset_builtin_module_size));
    file_close(handle);
    init_player();
    load_module(name);
    file_delete(name);
    playing = 1;
    // The card's own interrupts stay out of the measurement, as the
    // processor keeps them out of a running handler.
    pc::disable_interrupts();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) sound_interrupt();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    pc::enable_interrupts();
    sound_stop();
    free_module();

    // The card plays a byte every 256 - time constant = 1000000 / rate microseconds.
    double byte_seconds = double(1000000 / sound_output.output_rate) * 1e-6;
    double half_seconds = byte_seconds * (sound_output.dma_buffer_length / 2);
    double per_interrupt = elapsed.count() / double(state.iterations());
    state.counters["percent_of_half"] = 100 * per_interrupt / half_seconds;
}
BENCHMARK(BM_SoundInterrupt)
    ->ArgName("card")
    ->Arg(int(machine::CardType::sb1))
    ->Arg(int(machine::CardType::sb2))
    ->Arg(int(machine::CardType::sb16));

}  // namespace

BENCHMARK_MAIN();
