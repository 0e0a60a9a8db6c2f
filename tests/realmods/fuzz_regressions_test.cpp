// Every input that once crashed the fuzzer (fuzz/regressions/README.md says
// which guard each was found without), played as the fuzzer plays it: in
// each output mode, each run in a child process so that an access outside a
// block (which aborts) names its file and the others still run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/module_run.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, EveryCrashInputPlaysInsideItsBlocks) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(REGRESSIONS_DIR))
        if (entry.path().extension() != ".md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) GTEST_SKIP() << "no crash inputs in " REGRESSIONS_DIR " yet";
    ScratchDirectory scratch("vumregress");
    const fs::path& dir = scratch.path();
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes = test::read_bytes(file);
        EXPECT_EXIT(
            {
                for (const auto& mode : module_run::output_modes)
                    module_run::play(dir, bytes.data(), bytes.size(), mode, module_run::ticks_per_mode);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << file.filename();
    }
}

}  // namespace
