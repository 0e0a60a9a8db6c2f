// The song's end as the walk finds it, for crafted modules whose passes are
// counted by hand (6 ticks a row unless a row says otherwise, 64 rows a
// pattern), checked against where the player itself stands at that tick;
// from a later order, a pass ends where the song does.
#include "host/mod/song_walk.h"
#include "tests/player/tick_recorder.h"

namespace {

using test::Cell;
using test::ModuleFile;

// The first two passes of `m` from its start, and the ticks from order 1
// to the song's end (none for a song of one order).
std::vector<long> passes(const ModuleFile& m) {
    test::PlayerMachine pcm;
    pcm.write_file("t.mod", m.bytes());
    std::vector<long> out;
    pcm.run([&] {
        test::PlayerMachine::start_output(test::mono_22222);
        test::PlayerMachine::load("t.mod");
        const host::mod::SongMap song = host::mod::loaded_song_map(pcm.machine());
        host::mod::SongWalk walk(song, {});
        out.push_back(walk.next_pass());
        out.push_back(walk.next_pass());
        const host::mod::FirstPass first = host::mod::first_pass(song);
        EXPECT_EQ(first.ticks, out[0]);
        if (song.song_length > 1) out.push_back(host::mod::song_ticks(song, {1, 6}, first.end, 1));
    });
    return out;
}

// A module of `length` order positions playing patterns 0, 1, 2, ...
ModuleFile song_of(uint8_t length, uint8_t restart = 0) {
    ModuleFile m = test::one_channel_module();
    m.song_length = length;
    m.restart = restart;
    for (uint8_t i = 0; i < length; ++i) {
        m.orders[i] = i;
        m.at(i, 0, 3) = {};
    }
    return m;
}

TEST(SongEnd, PassesEndWhereThePlayerComesBackToARowItPlayed) {
    struct Case {
        const char* what;
        ModuleFile module;
        std::vector<long> ticks;  // of the first two passes; from order 1 to the end
        int order, row;      // where the player stands after the first
    };
    std::vector<Case> cases;
    cases.push_back({"plain end: back to order 0", song_of(2), {768, 768, 384}, 0, 0});
    cases.push_back({"restart position 1", song_of(3, 1), {3 * 384, 2 * 384, 2 * 384}, 1, 0});
    {
        ModuleFile m = song_of(3);
        m.at(2, 10, 1) = {0, 0, 0xB, 0x01};  // rows 0..10 of the last order, then order 1
        cases.push_back({"backward jump", m, {384 + 384 + 11 * 6, 384 + 11 * 6, 384 + 11 * 6}, 1, 0});
    }
    {
        ModuleFile m = song_of(1);
        m.at(0, 0, 1) = {0, 0, 0xE, 0x60};
        m.at(0, 3, 1) = {0, 0, 0xE, 0x62};  // a pattern loop: this player plays rows 0..3 once
        cases.push_back({"pattern loop, not played", m, {384, 384}, 0, 0});
    }
    {
        ModuleFile m = song_of(2);
        m.at(1, 31, 1) = {0, 0, 0xD, 0x10};  // after row 31 of the last order: row 16 of order 0
        cases.push_back({"break on the last order", m, {384 + 32 * 6, 48 * 6 + 32 * 6, 32 * 6}, 0, 16});
    }
    {
        ModuleFile m = song_of(1);
        m.at(0, 0, 2) = {0, 0, 0xF, 3};
        m.at(0, 5, 1) = {0, 0, 0xB, 0x00};  // six rows at speed 3, then row 0 again
        cases.push_back({"jump to itself", m, {6 * 3, 6 * 3}, 0, 0});
    }
    {
        ModuleFile m = song_of(1);
        m.at(0, 2, 1) = {0, 0, 0xF, 0};  // row 2 is struck again after 256 ticks
        cases.push_back({"speed 0 holds a row", m, {2 * 6 + 256, 256}, 0, 2});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(passes(c.module), c.ticks);
        const auto ticks = test::record_ticks(c.module, int(c.ticks[0]) + 1);
        EXPECT_EQ(ticks[c.ticks[0]].order, c.order);
        EXPECT_EQ(ticks[c.ticks[0]].row, c.row);
    }
}

}  // namespace
