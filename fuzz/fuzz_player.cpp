// libFuzzer target: arbitrary bytes as the scratch module, loaded and played
// for a few hundred interrupts in each output mode, each on a fresh machine.
// An access outside a block aborts, which libFuzzer reports as a crash, as
// it does the sanitizers' findings.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const module_run::OutputMode& mode : module_run::output_modes)
        module_run::play(directory, data, size, mode, module_run::ticks_per_mode);
    return 0;
}
