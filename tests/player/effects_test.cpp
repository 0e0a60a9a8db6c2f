// The effect engine: each effect's per-tick sequence on channel 0, the
// clamps and the memories that carry across rows.
#include <cmath>

#include "player/effects.h"
#include "tests/player/tick_recorder.h"

namespace {

using test::Cell;
using test::ModuleFile;
using test::one_channel_module;
using test::record_ticks;

struct TickCase {
    const char* what;
    std::vector<Cell> rows;       // channel 0, rows 0..
    uint8_t speed;                // set by F on channel 1, row 0
    size_t from;                  // first tick compared
    std::vector<uint16_t> expected;
};

ModuleFile rows_module(const TickCase& c) {
    ModuleFile m = one_channel_module();
    for (size_t r = 0; r < c.rows.size(); ++r) m.at(0, int(r), 0) = c.rows[r];
    m.at(0, 0, 1) = {0, 0, 0xF, c.speed};
    return m;
}

TEST(Effects, PeriodsPerTick) {
    TickCase cases[] = {
        {"arpeggio 47h on C-2", {{1, 428, 0, 0x47}, {}}, 6, 0, {428, 339, 285, 428, 339, 285, 285}},
        {"arpeggio snaps 500 to 480", {{1, 500, 0, 0x47}}, 6, 0, {500, 381, 320, 480, 381, 320}},
        {"arpeggio 00h does nothing", {{1, 500, 0, 0}}, 3, 0, {500, 500, 500}},
        {"portamento up clamps at 113", {{1, 200, 1, 0xF0}}, 3, 0, {200, 113, 113}},
        {"portamento down clamps at 856", {{1, 800, 2, 0x80}}, 3, 0, {800, 856, 856}},
        {"portamento up by 4", {{1, 428, 1, 4}}, 4, 0, {428, 424, 420, 416}},
        {"tone portamento 428 to 400 by 8",
         {{1, 428, 0, 0}, {0, 400, 3, 8}}, 6, 6, {428, 420, 412, 404, 400, 400}},
        {"tone portamento upwards, held by 300",
         {{1, 400, 0, 0}, {0, 428, 3, 10}, {0, 0, 3, 0}}, 3, 3, {400, 410, 420, 420, 420, 420}},
        {"tone portamento from no note climbs from 0",
         {{0, 0, 0, 0}, {1, 428, 3, 100}}, 3, 3, {0, 100, 200}},
        {"vibrato 4Fh: +29 at position 16, -30 at 48", {{1, 428, 4, 0x4F}}, 13, 0,
         {428, 439, 449, 455, 457, 455, 449, 439, 428, 416, 406, 400, 398}},
        {"vibrato clamps", {{1, 850, 4, 0x4F}}, 5, 0, {850, 856, 856, 856, 856}},
        {"fine portamento up once per row", {{1, 428, 0xE, 0x13}, {0, 0, 0xE, 0x13}}, 3, 0,
         {425, 425, 425, 422, 422, 422}},
        {"fine portamento down", {{1, 428, 0xE, 0x23}}, 3, 0, {431, 431, 431}},
        {"speed 1: no slide at all", {{1, 428, 1, 4}, {0, 0, 1, 4}, {0, 0, 0, 0x47}}, 1, 0,
         {428, 428, 428}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = record_ticks(rows_module(c), int(c.from + c.expected.size()));
        EXPECT_EQ(test::periods(s, c.from), c.expected);
    }
}

TEST(Effects, VolumesPerTick) {
    struct Case {
        const char* what;
        uint8_t sample_volume;
        std::vector<Cell> rows;
        uint8_t speed;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"slide 4Fh: up by 4", 40, {{1, 428, 0xA, 0x4F}}, 6, {40, 44, 48, 52, 56, 60}},
        {"slide 0Fh: down by 15", 40, {{1, 428, 0xA, 0x0F}}, 6, {40, 25, 10, 0, 0, 0}},
        {"slide 00h", 40, {{1, 428, 0xA, 0x00}}, 3, {40, 40, 40}},
        {"60 + 8 gives 64", 60, {{1, 428, 0xA, 0x80}}, 3, {60, 64, 64}},
        {"3 - 5 gives 0", 3, {{1, 428, 0xA, 0x05}}, 3, {3, 0, 0}},
        {"C40 sets 64", 10, {{1, 428, 0xC, 0x40}}, 2, {64, 64}},
        {"C50 sets 64", 10, {{1, 428, 0xC, 0x50}}, 2, {64, 64}},
        {"C90 sets 0, not 64", 10, {{1, 428, 0xC, 0x90}}, 2, {0, 0}},
        {"fine volume up and down on tick 0", 40, {{1, 428, 0xE, 0xA4}, {0, 0, 0xE, 0xB9}}, 2, {44, 44, 35, 35}},
        {"tremolo 4Fh at 64: 4 at position 48", 64, {{1, 428, 7, 0x4F}}, 13,
         {64, 64, 64, 64, 64, 64, 64, 64, 64, 41, 21, 9, 4}},
        {"tremolo is not undone after its row", 40, {{1, 428, 7, 0x8F}, {}}, 3, {40, 64, 64, 64, 64, 64}},
        {"5 with 00h after speed 03h: down by 3",
         64, {{1, 428, 0, 0}, {0, 400, 3, 3}, {0, 0, 5, 0}}, 3, {64, 64, 64, 64, 64, 64, 64, 61, 58}},
        {"6 slides the volume under the vibrato", 40, {{1, 428, 4, 0x21}, {0, 0, 6, 0x20}}, 3,
         {40, 40, 40, 40, 42, 44}},
        {"speed 1: A never slides, C and EA still act", 40,
         {{1, 428, 0xA, 0x0F}, {0, 0, 0xE, 0xA2}, {0, 0, 0xC, 7}}, 1, {40, 42, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleFile m = one_channel_module(c.sample_volume);
        for (size_t r = 0; r < c.rows.size(); ++r) m.at(0, int(r), 0) = c.rows[r];
        m.at(0, 0, 1) = {0, 0, 0xF, c.speed};
        auto s = record_ticks(m, int(c.expected.size()));
        EXPECT_EQ(test::volumes(s), c.expected);
    }
}

TEST(Effects, VibratoMemory) {
    ModuleFile m = one_channel_module();
    m.at(0, 0, 0) = {1, 428, 4, 0x48};
    m.at(0, 1, 0) = {0, 0, 4, 0x00};  // keeps speed 4 and depth 8
    m.at(0, 2, 0) = {0, 0, 4, 0x40};  // the whole byte: depth 0
    m.at(0, 0, 1) = {0, 0, 0xF, 2};
    auto s = record_ticks(m, 6);
    EXPECT_EQ(s[1].vibrato_param, 0x48);
    EXPECT_EQ(s[3].vibrato_param, 0x48);
    EXPECT_EQ(s[3].period, 428 + 11);  // position 8 on the second row: it runs on
    EXPECT_EQ(s[5].vibrato_param, 0x40);
    EXPECT_EQ(s[5].period, 428);
}

TEST(Effects, SampleOffsetSetsThePositionOnTickZero) {
    struct Case {
        uint8_t param;
        uint32_t start;  // byte the tick renders from
    } cases[] = {{0x00, 0}, {0x01, 256}, {0x03, 768}};
    for (const auto& c : cases) {
        ModuleFile m = one_channel_module();
        m.at(0, 0, 0) = {1, 428, 9, c.param};
        m.at(0, 1, 0) = {0, 0, 9, c.param};  // no note: still acts
        auto s = record_ticks(m, 7);
        uint32_t after = (c.start << 8) + 444 * 95;
        EXPECT_EQ(s[0].position % (1024 << 8), after % (1024 << 8));
        EXPECT_EQ(s[6].position % (1024 << 8), after % (1024 << 8));
    }
}

TEST(Effects, Clamps) {
    struct Case {
        uint16_t in, period;
    } periods[] = {{857, 856}, {856, 856}, {113, 113}, {112, 113}, {0xFFFF, 113}, {0x8000, 113}, {500, 500}};
    for (const auto& c : periods) EXPECT_EQ(clamp_period(c.in), c.period) << c.in;
    struct VolumeCase {
        uint16_t in;
        uint8_t volume;
    } volumes[] = {{64, 64}, {65, 64}, {127, 64}, {128, 0}, {255, 0}, {0x140, 64}, {0x13F, 63}, {0, 0}};
    for (const auto& c : volumes) {
        ChannelState ch{};
        set_volume(ch, c.in);
        EXPECT_EQ(ch.volume, c.volume) << c.in;
    }
}

TEST(Effects, SineTable) {
    // Entry i is 127 sin(2 pi i / 64) rounded to the nearest integer.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(sine_table[i], std::lround(127 * std::sin(2 * M_PI * i / 64))) << i;
}

}  // namespace
