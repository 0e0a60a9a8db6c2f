// vumintro-mod end to end: the raw bytes of a one-note module, derived by
// hand, in every output mode; the WAV's format; a refused module.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

class VumintroMod : public ProgramRunTest {
protected:
    int mod(const std::string& arguments) { return run(VUMINTRO_MOD, arguments); }
    std::string file(const char* name) const { return (dir / name).string(); }
};

// one_note.mod: a 32-byte looped square wave (+-64, 8 bytes each) at C-2,
// volume 64, on channel 0. Channel 0 sounds in mono and in the first byte
// of each stereo frame, at (s × 64) >> 8 = +-16 around 128.
std::vector<uint8_t> one_note_bytes(uint16_t half, uint32_t step, bool stereo, int ticks) {
    std::vector<uint8_t> out(half, 128);  // converted before the first tick
    uint32_t position = 0;
    for (int t = 1; t < ticks; ++t)
        for (uint16_t k = 0; k < half; ++k) {
            uint8_t level = (position >> 8) % 16 < 8 ? 144 : 112;
            out.push_back(stereo && k % 2 == 1 ? 128 : level);
            position += step;
            if (position >= 32 * 256) position = 0;
        }
    return out;
}

TEST_F(VumintroMod, RawBytesOfOneNote) {
    struct Case {
        int mode;
        uint16_t half;
        uint32_t step;  // floor(8287 × 256 / output rate)
        bool stereo;
    } cases[] = {{1, 444, 95, false}, {2, 908, 46, false}, {3, 880, 48, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string raw = file("one_note.raw");
        ASSERT_EQ(mod(std::string(MODULES) + "/one_note.mod --mode " + std::to_string(c.mode) +
                      " --ticks 12 --raw " + raw),
                  0);
        EXPECT_EQ(test::read_bytes(raw), one_note_bytes(c.half, c.step, c.stereo, 12));
    }
}

TEST_F(VumintroMod, WavCarriesTheCardsByteRate) {
    struct Case {
        int mode;
        uint16_t channels;
        uint32_t frame_rate;
        uint32_t bytes;  // ticks for one second × H
    } cases[] = {{1, 1, 22222, 51 * 444}, {2, 1, 45454, 51 * 908}, {3, 2, 22727, 52 * 880}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string wav = file("scale.wav");
        ASSERT_EQ(mod(std::string(MODULES) + "/scale.mod --mode " + std::to_string(c.mode) +
                      " --seconds 1 --wav " + wav),
                  0);
        std::vector<uint8_t> w = test::read_bytes(wav);
        ASSERT_GE(w.size(), 44u);
        auto u16_at = [&](size_t i) { return uint16_t(w[i] | w[i + 1] << 8); };
        auto u32_at = [&](size_t i) { return uint32_t(u16_at(i) | u16_at(i + 2) << 16); };
        EXPECT_EQ(u16_at(22), c.channels);
        EXPECT_EQ(u32_at(24), c.frame_rate);
        EXPECT_EQ(u16_at(34), 8);
        EXPECT_EQ(u32_at(40), c.bytes);
    }
}

TEST_F(VumintroMod, RefusedModuleSaysWhyAndFails) {
    std::ofstream(dir / "bad.mod") << std::string(2000, 'x');
    EXPECT_NE(mod("bad.mod --ticks 3 --raw /dev/null"), 0);
    std::string text = test::read_text(dir / "stderr.txt");
    EXPECT_NE(text.find("signature"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(mod("missing.mod --ticks 3 --raw /dev/null"), 0);
}

}  // namespace
