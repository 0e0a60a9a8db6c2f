// The row sequencer: row timing and speed, order advance, jumps and breaks,
// and the cell rules that start, restart or re-pitch a sample.
#include "tests/player/tick_recorder.h"

namespace {

using test::Cell;
using test::ModuleFile;
using test::one_channel_module;
using test::record_ticks;

// Ticks spent on each of the first `rows` rows visited.
std::vector<int> row_lengths(const std::vector<test::Snapshot>& s, int rows) {
    std::vector<int> out;
    int count = 0;
    for (size_t i = 0; i < s.size() && int(out.size()) < rows; ++i) {
        ++count;
        if (i + 1 < s.size() && (s[i + 1].row != s[i].row || s[i + 1].order != s[i].order)) {
            out.push_back(count);
            count = 0;
        }
    }
    return out;
}

TEST(Sequencer, SpeedSetsTicksPerRow) {
    struct Case {
        uint8_t param;
        std::vector<int> lengths;
    } cases[] = {
        {0x03, {3, 3, 3}},     // F03 lasts for every later row
        {0x01, {1, 1, 1}},     // every tick a new row
        {0x1F, {31, 31}},
        {0x20, {6, 6, 6}},     // a tempo: no effect here
    };
    for (const Case& c : cases) {
        ModuleFile m = one_channel_module();
        m.at(0, 0, 1) = {0, 0, 0xF, c.param};
        EXPECT_EQ(row_lengths(record_ticks(m, 100), int(c.lengths.size())), c.lengths) << int(c.param);
    }
}

TEST(Sequencer, HigherChannelsSpeedHolds) {
    ModuleFile m = one_channel_module();
    m.at(0, 0, 1) = {0, 0, 0xF, 3};
    m.at(0, 0, 2) = {0, 0, 0xF, 5};
    EXPECT_EQ(row_lengths(record_ticks(m, 20), 2), (std::vector<int>{5, 5}));
}

TEST(Sequencer, PatternOfSixtyFourRowsWrapsToRestart) {
    ModuleFile m = one_channel_module();
    m.song_length = 3;
    m.restart = 1;
    m.orders = {0, 1, 2};
    m.at(2, 0, 0) = {};
    auto s = record_ticks(m, 3 * 384 + 1);
    EXPECT_EQ(s[383].row, 63);
    EXPECT_EQ(s[384].order, 1);
    EXPECT_EQ(s[384].row, 0);
    EXPECT_EQ(s[3 * 384].order, 1);  // after the last order position: restart
    EXPECT_EQ(s[3 * 384].row, 0);
}

TEST(Sequencer, JumpsAndBreaks) {
    struct Case {
        const char* what;
        Cell ch1, ch2;
        uint8_t order, row;  // where play goes on
    } cases[] = {
        {"D10 is row 16, not 10", {0, 0, 0xD, 0x10}, {}, 1, 16},
        {"D40 is row 63", {0, 0, 0xD, 0x40}, {}, 1, 63},
        {"D00", {0, 0, 0xD, 0x00}, {}, 1, 0},
        {"B05", {0, 0, 0xB, 0x05}, {}, 5, 0},
        {"B and D: B's target at row 0", {0, 0, 0xB, 0x05}, {0, 0, 0xD, 0x10}, 5, 0},
        {"jump to the song's end: restart", {0, 0, 0xB, 0x07}, {}, 2, 0},
        {"jump far past the song: restart", {0, 0, 0xB, 0x7F}, {}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleFile m = one_channel_module();
        m.song_length = 7;
        m.restart = 2;
        m.at(0, 0, 1) = c.ch1;
        m.at(0, 0, 2) = c.ch2;
        m.at(0, 63, 3) = {};
        auto s = record_ticks(m, 7);
        EXPECT_EQ(s[6].order, c.order);
        EXPECT_EQ(s[6].row, c.row);
    }
}

TEST(Sequencer, BreakOnLastOrderGoesToRestart) {
    ModuleFile m = one_channel_module();
    m.song_length = 2;
    m.restart = 1;
    m.orders = {0, 1};
    m.at(0, 0, 1) = {0, 0, 0xB, 1};
    m.at(1, 0, 1) = {0, 0, 0xD, 0x05};
    auto s = record_ticks(m, 13);
    EXPECT_EQ(s[6].order, 1);
    EXPECT_EQ(s[12].order, 1);
    EXPECT_EQ(s[12].row, 5);
}

TEST(Sequencer, SpeedZeroRestrikesTheRowEvery256Ticks) {
    ModuleFile m = one_channel_module();
    m.at(0, 0, 0) = {1, 428, 0xF, 0};
    auto s = record_ticks(m, 600);
    for (const auto& snap : s) ASSERT_EQ(snap.row, 0);
    EXPECT_EQ(s[256].position, s[0].position);  // struck again from byte 0
    EXPECT_EQ(s[512].position, s[0].position);
    EXPECT_NE(s[255].position, s[0].position);
}

TEST(Sequencer, SpeedZeroWithJumpReadsRowZero) {
    ModuleFile m = one_channel_module();
    m.song_length = 2;
    m.orders = {0, 1};
    m.at(0, 0, 0) = {1, 428, 0xF, 0};
    m.at(0, 0, 1) = {0, 0, 0xB, 1};
    m.at(1, 0, 0) = {2, 214, 0, 0};
    auto s = record_ticks(m, 300);
    EXPECT_EQ(s[256].row, 255);  // the place before row 0, read as row 0
    EXPECT_EQ(s[256].order, 1);
    EXPECT_EQ(s[256].period, 214);
    EXPECT_EQ(s[257].row, 0);
}

struct RuleCase {
    const char* what;
    std::vector<Cell> rows;  // channel 0, rows 0.. (speed 6)
    uint16_t period;         // at the last row's tick 0
    uint8_t volume;
    uint8_t active;
    int restarted;           // sample struck from byte 0 on the last row; 0 = none
};

// The position after one tick rendered from byte 0 of sample n of
// one_channel_module (looped over its whole length) at 22222 bytes a second.
uint32_t position_after_strike(int n, uint16_t period) {
    uint32_t loop_end = (1024u >> (n - 1)) << 8;
    uint32_t step = ((1816010035u / (512u * period)) << 8) / 22222u;
    uint32_t position = 0;
    for (int i = 0; i < 444; ++i) {
        position += step;
        if (position >= loop_end) position = 0;
    }
    return position;
}

TEST(Sequencer, CellRules) {
    RuleCase cases[] = {
        {"note and sample on a silent channel", {{1, 428, 0, 0}}, 428, 64, 1, 1},
        {"note alone restarts the last sample, keeps the volume",
         {{2, 428, 0xC, 10}, {0, 214, 0, 0}}, 214, 10, 1, 2},
        {"same sample alone: header volume, last note, no restart",
         {{2, 428, 0xC, 10}, {2, 0, 0, 0}}, 428, 20, 1, 0},
        {"other sample alone: starts it at the last note's period",
         {{2, 428, 0, 0}, {3, 0, 0, 0}}, 428, 50, 1, 3},
        {"fresh channel, note alone: nothing sounds", {{0, 428, 0, 0}}, 428, 64, 0, 0},
        {"then a sample alone starts at the remembered note",
         {{0, 428, 0, 0}, {3, 0, 0, 0}}, 428, 50, 1, 3},
        {"fresh channel, sample alone: nothing sounds", {{3, 0, 0, 0}}, 0, 64, 0, 0},
        {"then a note alone starts that sample at the channel volume",
         {{3, 0, 0, 0}, {0, 320, 0, 0}}, 320, 64, 1, 3},
        {"note, sample and tone portamento: position runs on",
         {{3, 428, 0, 0}, {2, 214, 3, 0}}, 428, 20, 1, 0},
        {"set volume alone changes the sounding note", {{2, 428, 0, 0}, {0, 0, 0xC, 5}}, 428, 5, 1, 0},
        {"empty row after vibrato: the base period", {{1, 428, 4, 0x8F}, {}}, 428, 64, 1, 0},
        {"empty row after arpeggio: its last period", {{1, 428, 0, 0x47}, {}}, 285, 64, 1, 0},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleFile m = one_channel_module();
        for (size_t r = 0; r < c.rows.size(); ++r) m.at(0, int(r), 0) = c.rows[r];
        int last = 6 * int(c.rows.size() - 1);
        auto s = record_ticks(m, last + 1);
        const test::Snapshot& t = s[last];
        EXPECT_EQ(t.period, c.period);
        EXPECT_EQ(t.volume, c.volume);
        EXPECT_EQ(t.active, c.active);
        if (c.restarted != 0) {
            EXPECT_EQ(t.position, position_after_strike(c.restarted, t.period));
        } else if (c.active != 0) {
            EXPECT_NE(t.position, position_after_strike(1, t.period));
        }
    }
}

TEST(Sequencer, FreeModuleReleasesEveryBlock) {
    test::PlayerMachine pcm;
    ModuleFile m = one_channel_module();
    m.orders[1] = 2;
    m.at(2, 0, 0) = {};
    pcm.write_file("t.mod", m.bytes());
    pcm.run([&] {
        uint16_t before = pcm.machine().dos_memory().largest_free();
        test::PlayerMachine::load("t.mod");
        ASSERT_EQ(module_status, ModuleStatus::ok);
        EXPECT_LT(pcm.machine().dos_memory().largest_free(), before);
        free_module();
        EXPECT_EQ(playing, 0);
        EXPECT_EQ(pcm.machine().dos_memory().largest_free(), before);
        player_tick();  // nothing left to play: harmless
    });
}

}  // namespace
