// libFuzzer target: arbitrary bytes as the scratch module, loaded and played
// in each output mode on one fresh machine (the memory checked to be whole
// again between the modes): a few hundred interrupts in
// the stereo mode (past the 256 ticks after which a row held by speed 0 is
// read again), a few rows' worth in the two mono modes, whose only code of
// their own is the mixer's rate and layout. An access outside a block
// aborts, which libFuzzer reports as a crash, as it does the sanitizers'
// findings.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "fuzz/module_run.h"

namespace {

std::filesystem::path directory;

void remove_directory() { std::filesystem::remove_all(directory); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vumfuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
    std::atexit(remove_directory);
    return 0;
}

// Interrupts in each mono mode: several rows at the default speed.
constexpr int mono_ticks = 24;
const module_run::ModeRun runs[] = {{&module_run::output_modes[0], mono_ticks},
                                    {&module_run::output_modes[1], mono_ticks},
                                    {&module_run::output_modes[2], module_run::ticks_per_mode}};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    module_run::play_runs(directory, data, size, runs, std::size(runs), false);
    return 0;
}
