// The card as the recorder hears it: for every card type, what
// vumintro-record writes to its WAV file is, once the silent halves before
// the first tick are set aside, byte for byte what vumintro-mod renders
// from the built-in module for that card's output mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;

namespace {

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

struct Wav {
    uint16_t channels = 0;
    uint32_t frame_rate = 0;
    std::vector<uint8_t> data;
};

// A plain PCM file: RIFF header, "fmt " chunk, then "data".
Wav read_wav(const fs::path& p) {
    std::vector<uint8_t> b = test::read_bytes(p);
    Wav w;
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + le(b, at + 4, 4)) {
        std::string id(b.begin() + at, b.begin() + at + 4);
        uint32_t size = le(b, at + 4, 4);
        if (id == "fmt ") {
            w.channels = uint16_t(le(b, at + 10, 2));
            w.frame_rate = le(b, at + 12, 4);
        } else if (id == "data") {
            w.data.assign(b.begin() + at + 8, b.begin() + at + 8 + std::min<size_t>(size, b.size() - at - 8));
        }
    }
    return w;
}

class Recording : public ProgramRunTest {
protected:
    void SetUp() override { fs::copy_file(VUMINTRO_MODULE, dir / "tune.mod"); }
};

TEST_F(Recording, EveryCardPlaysWhatThePlayerRendersForItsMode) {
    struct Row {
        const char* card;
        const char* mode;
        uint16_t channels;
        uint32_t frame_rate;
        size_t buffer;  // dma_buffer_length: what the stop may cut short
    } rows[] = {{"sb1", "1", 1, 22222, 888},
                {"sb2", "2", 1, 45454, 1816},
                {"sbpro", "3", 2, 22727, 1760},
                {"sb16", "3", 2, 22727, 1760}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.card);
        ASSERT_EQ(run(VUMINTRO_RECORD, std::string("--frames 250 --card ") + r.card + " --wav card.wav"), 0);
        ASSERT_EQ(run(VUMINTRO_MOD, std::string("tune.mod --mode ") + r.mode + " --seconds 6 --raw mod.raw"), 0);
        Wav wav = read_wav(dir / "card.wav");
        EXPECT_EQ(wav.channels, r.channels);
        EXPECT_EQ(wav.frame_rate, r.frame_rate);
        std::vector<uint8_t> played = test::without_leading_silence(wav.data);
        std::vector<uint8_t> rendered = test::without_leading_silence(test::read_bytes(dir / "mod.raw"));
        ASSERT_GT(played.size(), 2 * r.buffer + r.frame_rate * r.channels * 3);  // seconds of music
        ASSERT_GT(rendered.size(), played.size());
        played.resize(played.size() - 2 * r.buffer);
        rendered.resize(played.size());
        EXPECT_TRUE(played == rendered);
        EXPECT_FALSE(fs::exists(dir / "vum.mod"));
    }
}

TEST_F(Recording, WithoutACardTheRunIsSilentAndLeavesNoScratchFile) {
    ASSERT_EQ(run(VUMINTRO_RECORD, "--frames 100 --card none --wav quiet.wav"), 0);
    Wav wav = read_wav(dir / "quiet.wav");
    EXPECT_EQ(std::count(wav.data.begin(), wav.data.end(), 0x80), std::ptrdiff_t(wav.data.size()));
    EXPECT_FALSE(fs::exists(dir / "vum.mod"));
}

}  // namespace
