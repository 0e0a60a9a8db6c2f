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

#include <regex>
#include <sstream>

#include "tests/player/module_builder.h"
#include "tests/player/player_machine.h"
#include "tests/support/files.h"
#include "tests/support/program_run.h"

namespace {

class VumintroMod : public ProgramRunTest {
protected:
    int mod(const std::string& arguments) { return run(VUMINTRO_MOD, arguments); }
    std::string file(const char* name) const { return (dir / name).string(); }
    void write_module(const char* name, const test::ModuleFile& m) {
        const std::vector<uint8_t> bytes = m.bytes();
        test::write_bytes(dir / name, bytes);
    }
    // The bytes of a raw rendering of `module` with `options`.
    std::vector<uint8_t> rendered(const std::string& module, const std::string& options) {
        std::filesystem::remove(dir / "r.raw");
        EXPECT_EQ(mod(module + " " + options + " --raw r.raw"), 0) << test::read_text(dir / "stderr.txt");
        return test::read_bytes(dir / "r.raw");
    }
};

// Two channels that sound apart: channel 0 a long square wave at C-2 from
// order 0, channel 1 a shorter one an octave up from row 8; the song is
// orders 0, 1 (pattern 1 starts with channel 1 again) and ends by the
// list's end: 2 x 384 ticks.
test::ModuleFile two_voices() {
    test::ModuleFile m;
    m.samples.push_back(test::square_sample(512, 64));
    m.samples.push_back(test::square_sample(128, 40));
    m.song_length = 2;
    m.orders[1] = 1;
    m.at(0, 0, 0) = {1, 428, 0, 0};
    m.at(0, 8, 1) = {2, 214, 0, 0};
    m.at(1, 0, 1) = {2, 240, 0, 0};
    m.at(1, 32, 0) = {1, 320, 0, 0};
    return m;
}

// The module without the notes of the channels not in `kept` (bit n:
// channel n); their effects stay, so the song moves alike.
test::ModuleFile only_channels(test::ModuleFile m, unsigned kept) {
    for (auto& pattern : m.patterns)
        for (size_t i = 0; i < pattern.size(); ++i)
            if (((kept >> (i % m.channels)) & 1) == 0) pattern[i].sample = 0, pattern[i].period = 0;
    return m;
}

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

// --info: the facts, the duration of one pass in the mode's ticks and
// time, and nothing else; a rendering without a length is that pass.
TEST_F(VumintroMod, InfoTellsTheDurationOfTheOnePassRendering) {
    test::ModuleFile m = two_voices();
    m.at(0, 0, 2) = {0, 0, 0xF, 3};  // order 0 at speed 3: 192 ticks, order 1 as well
    m.samples[0].loop_start = 10;
    m.samples[0].loop_length = 20;
    m.samples[0].volume = 48;
    std::vector<uint8_t> bytes = m.bytes();
    std::copy_n("bass drum", 9, bytes.begin() + 20);  // slot 1's name
    bytes[20 + 24] = 0x0F;                            // its finetune, -1
    test::write_bytes(dir / "t.mod", bytes);
    struct Case {
        int mode;
        uint16_t half;
        const char* time;  // 384 ticks of `half` bytes at the card's byte rate
    } cases[] = {{1, 444, "0:07.67"}, {2, 908, "0:07.67"}, {3, 880, "0:07.43"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string mode = " --mode " + std::to_string(c.mode);
        ASSERT_EQ(mod("t.mod --info" + mode), 0);
        EXPECT_EQ(test::read_text(dir / "stderr.txt"), "");
        const std::string info = test::read_text(dir / "stdout.txt");
        EXPECT_NE(info.find("title: TTTTTTTTTTTTTTTTTTTT\nformat: M.K. (31 samples)\nchannels: 4\nsong length: 2\n"
                            "restart: 0\npatterns: 2\nduration: " + std::string(c.time) + " (384 ticks in mode " +
                            std::to_string(c.mode) + ")\nsamples:\n"),
                  std::string::npos)
            << info;
        std::smatch row;
        ASSERT_TRUE(std::regex_search(info, row, std::regex("\n( *1 .*)\n"))) << info;
        std::istringstream fields(row[1].str());
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        EXPECT_EQ(words, (std::vector<std::string>{"1", "bass", "drum", "1024", "20", "40", "48", "-1"}));
        EXPECT_EQ(rendered("t.mod", mode).size(), 384u * c.half);
        EXPECT_EQ(rendered("t.mod", mode + " --loops 3").size(), 3 * 384u * c.half);
    }
}

// A channel muted is silent, and the rest is byte for byte the rendering
// of the module without that channel's notes; a stem is the channel alone.
TEST_F(VumintroMod, MutedChannelsAndStems) {
    write_module("t.mod", two_voices());
    write_module("first.mod", only_channels(two_voices(), 1));
    write_module("second.mod", only_channels(two_voices(), 2));
    const std::vector<uint8_t> first = rendered("first.mod", ""), second = rendered("second.mod", "");
    ASSERT_NE(first, second);
    EXPECT_EQ(rendered("t.mod", "--mute 2"), first);
    EXPECT_EQ(rendered("t.mod", "--mute 2-4"), first);
    EXPECT_EQ(rendered("t.mod", "--solo 1"), first);
    EXPECT_EQ(rendered("t.mod", "--solo 2,3 --mute 3"), second);
    EXPECT_NE(rendered("t.mod", ""), first);
    ASSERT_EQ(mod("t.mod --stems stems --mute 4"), 0) << test::read_text(dir / "stderr.txt");
    auto sound_of = [&](const char* stem) {
        std::vector<uint8_t> wav = test::read_bytes(dir / "stems" / stem);
        return std::vector<uint8_t>(wav.begin() + std::min<size_t>(44, wav.size()), wav.end());
    };
    EXPECT_EQ(sound_of("t-1.wav"), first);
    EXPECT_EQ(sound_of("t-2.wav"), second);
    EXPECT_EQ(sound_of("t-3.wav"), std::vector<uint8_t>(first.size(), 0x80));
    EXPECT_FALSE(std::filesystem::exists(dir / "stems/t-4.wav"));  // muted: no stem
}

// --start: from row 0 of an order position, at the speed the song has
// there, as if the song began there; several modules, each to its name.
TEST_F(VumintroMod, StartAtAnOrderAndSeveralModules) {
    test::ModuleFile m = two_voices();
    m.at(0, 0, 3) = {0, 0, 0xF, 4};  // order 0 sets speed 4; order 1 plays at it
    write_module("t.mod", m);
    test::ModuleFile from_order_1 = m;  // the same patterns, the list from order 1 on
    from_order_1.orders[0] = 1;
    from_order_1.orders[1] = 0;
    from_order_1.at(1, 0, 3) = {0, 0, 0xF, 4};
    write_module("from1.mod", from_order_1);
    EXPECT_EQ(rendered("t.mod", "--start 1 --ticks 300"), rendered("from1.mod", "--ticks 300"));
    EXPECT_EQ(rendered("t.mod", "--start 1").size(), 256u * 880);  // order 1 at speed 4, to the song's end
    EXPECT_EQ(mod("t.mod --start 2 --raw r.raw"), 1);
    EXPECT_NE(test::read_text(dir / "stderr.txt").find("--start 2 lies past the song's end"), std::string::npos);

    write_module("u.mod", two_voices());
    ASSERT_EQ(mod("t.mod u.mod --raw 'out-{name}.raw' --ticks 50"), 0);
    EXPECT_EQ(test::read_bytes(dir / "out-t.raw"), rendered("t.mod", "--ticks 50"));
    EXPECT_EQ(test::read_bytes(dir / "out-u.raw"), rendered("u.mod", "--ticks 50"));
}

}  // namespace
