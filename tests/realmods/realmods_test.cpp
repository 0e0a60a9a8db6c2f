// Modules nobody here wrote: the ProTracker modules of a Debian game data
// package, fetched at test time into MODULES_DIR by fetch_modules.sh. Each
// loads (or, the XM file under a .mod name, is refused) and plays in every
// output mode inside its blocks; the loader's header values agree with two
// peer players; vumintro-mod renders one of them the same way twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/module_run.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> modules() {
    std::vector<fs::path> found;
    if (fs::is_directory(MODULES_DIR))
        for (const auto& entry : fs::directory_iterator(MODULES_DIR))
            if (entry.path().extension() == ".mod") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

#define REQUIRE_MODULES(list)                                                          \
    if ((list).empty()) GTEST_SKIP() << "no modules in " MODULES_DIR                   \
                                        " (tecnoballz-data could not be fetched)"

bool is_xm(const std::vector<uint8_t>& bytes) {
    static const std::string magic = "Extended Module: ";
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

TEST(RealModules, EveryModuleLoadsAndPlaysInEveryMode) {
    auto files = modules();
    REQUIRE_MODULES(files);
    ScratchDirectory dir("vumrealmods");
    int played = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::vector<uint8_t> bytes = test::read_bytes(file);
        std::vector<module_run::Outcome> outcomes;
        for (const auto& mode : module_run::output_modes)
            outcomes.push_back(
                module_run::play(dir.path(), bytes.data(), bytes.size(), mode, module_run::ticks_per_mode));
        const module_run::Outcome& first = outcomes.front();
        if (is_xm(bytes)) {
            EXPECT_FALSE(module_playable(first.status)) << int(first.status);
            EXPECT_EQ(first.channels, 0);
        } else {
            EXPECT_EQ(first.status, ModuleStatus::ok);
            EXPECT_EQ(first.channels, 4);
            ++played;
        }
        for (const auto& o : outcomes) {
            EXPECT_EQ(o.status, first.status);
            EXPECT_EQ(o.patterns, first.patterns);
            if (module_playable(o.status)) {
                EXPECT_GT(o.sounding_bytes, 0u);
            }
        }
    }
    EXPECT_GE(played, 10);
}

// Runs a shell command; what it printed on both outputs, empty when it failed.
std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        if (pclose(pipe) != 0) out.clear();
    }
    return out;
}

// The number after `label` in a peer's report; -1 when it is not there.
int reported(const std::string& report, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(report, m, std::regex(label + R"(\s*(\d+))"))) return -1;
    return std::stoi(m[1]);
}

struct PeerReport {
    int channels, song_length, patterns;
};

std::string quoted(const fs::path& path) {
    std::string q(1, '\'');
    q += path.string();
    q += '\'';
    return q;
}

bool installed(const char* program) { return !output_of(std::string("command -v ") + program).empty(); }

// What each installed peer player says of a module's header; -1 for a
// value it did not report.
std::map<std::string, PeerReport> peer_reports(const fs::path& file) {
    std::map<std::string, PeerReport> reports;
    if (installed("openmpt123")) {
        std::string r = output_of("openmpt123 --info " + quoted(file));
        reports["openmpt123"] = {reported(r, R"(Channels\.+:)"), reported(r, R"(Orders\.+:)"),
                                 reported(r, R"(Patterns\.+:)")};
    }
    if (installed("xmp")) {
        std::string r = output_of("xmp --load-only " + quoted(file));
        reports["xmp"] = {reported(r, "Channels +:"), reported(r, "Module length:"),
                          reported(r, "Patterns +:")};
    }
    return reports;
}

TEST(RealModules, HeaderValuesMatchThePeers) {
    auto files = modules();
    REQUIRE_MODULES(files);
    ScratchDirectory dir("vumrealmods");
    int compared = 0;
    for (const char* name : {"area2-game.mod", "high-score.mod", "tecnoballz.mod", "mon-lapin_reg-zbb.mod"}) {
        fs::path file = fs::path(MODULES_DIR) / name;
        if (!fs::exists(file)) continue;
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = test::read_bytes(file);
        module_run::Outcome ours = module_run::play(dir.path(), bytes.data(), bytes.size(),
                                                    module_run::output_modes[0], 0);
        for (const auto& [peer, report] : peer_reports(file)) {
            SCOPED_TRACE(peer);
            EXPECT_EQ(report.channels, ours.channels);
            EXPECT_EQ(report.song_length, ours.song_length);
            EXPECT_EQ(report.patterns, ours.patterns);
            ++compared;
        }
    }
    if (compared == 0) GTEST_SKIP() << "neither openmpt123 nor xmp is installed";
}

TEST(RealModules, VumintroModRendersTheSameBytesTwice) {
    auto files = modules();
    REQUIRE_MODULES(files);
    fs::path file = fs::path(MODULES_DIR) / "tecnoballz.mod";
    ASSERT_TRUE(fs::exists(file));
    ScratchDirectory dir("vumrealmods");
    std::vector<uint8_t> runs[2];
    for (int i = 0; i < 2; ++i) {
        fs::path raw = dir.path() / ("run" + std::to_string(i) + ".raw");
        std::string command = std::string(VUMINTRO_MOD) + " " + quoted(file) +
                              " --mode 2 --ticks 500 --raw " + quoted(raw) + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        runs[i] = test::read_bytes(raw);
    }
    ASSERT_EQ(runs[0].size(), 500u * 908);
    EXPECT_TRUE(runs[0] == runs[1]);
    EXPECT_GT(std::count_if(runs[0].begin(), runs[0].end(), [](uint8_t b) { return b != 128; }), 100000);
}

}  // namespace
