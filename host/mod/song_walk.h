// The song's end, found as trackers find it: playing on from a start, a
// pass ends when the next row to be played is one the pass has played
// already (the same order position and row), whether the song got there
// through the end of the order list and the restart position or through a
// jump or break backwards.
//
// The song's end is the move that ends the first pass from its start:
// from its last row on to the row it comes back to. A pass from anywhere
// else ends at that move too (or where it comes back to a row of its own):
// from order 3 of a song that goes back to order 0 at its end, a pass
// plays order 3 to the end, not on through orders 0 to 2 again.
//
// The walk follows the player's own sequencing tick by tick: effect B on
// every tick of its row, D on tick 0, F below 32 on every tick, channels in
// order, so it ends where the player revisits a row. Effect E6 (a pattern
// loop elsewhere) does nothing in this player and nothing here. A speed of
// 0 holds a row; the player plays it again 256 ticks later, which ends the
// pass.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "machine/machine.h"
#include "player/channels.h"

namespace host::mod {

// Where a pass first reaches an order position: the tick and the speed at
// that moment; never reached: tick -1.
struct OrderArrival {
    long tick = -1;
    uint8_t speed = initial_speed;
};

// A move from one row to the next, as (order, row) pairs.
struct SongEnd {
    uint8_t last_order = 0, last_row = 0;  // the last row of the first pass
    uint8_t next_order = 0, next_row = 0;  // where the song goes on from there
};

// What the player's sequencing reads of a loaded module.
struct SongMap {
    uint8_t song_length = 1;
    uint8_t restart = 0;
    std::array<uint8_t, 128> orders{};
    uint8_t channels = 0;
    // Effect and parameter of every cell: pattern, row, channel.
    std::vector<std::array<uint8_t, 2>> cells;

    const std::array<uint8_t, 2>& cell(uint8_t pattern, uint8_t row, uint8_t channel) const {
        return cells[(size_t(pattern) * 64 + row) * channels + channel];
    }
};

// The map of the module the player on `m` has loaded (module_playable).
SongMap loaded_song_map(const machine::Machine& m);

// Where playing starts: row 0 of an order position, at a speed.
struct SongStart {
    uint8_t order = 0;
    uint8_t speed = initial_speed;
};

class SongWalk {
public:
    SongWalk(const SongMap& song, SongStart start);
    // The ticks of the next pass: until the song would play a row this pass
    // has played, or makes the move `end`, when given; the pass after it
    // starts there. `arrivals`, when given, gets the pass's first tick and
    // speed at each order position.
    long next_pass(const SongEnd* end = nullptr, std::array<OrderArrival, 128>* arrivals = nullptr);
    // The move that ended the last pass.
    SongEnd last_move() const { return {last_order_, last_row_, order_, row_}; }
    uint8_t order() const { return order_; }
    uint8_t row() const { return row_; }
    uint8_t speed() const { return speed_; }

private:
    void read_row();
    void play_tick();
    void advance_order();

    const SongMap& song_;
    uint8_t order_, row_ = 0, tick_ = 0, speed_;
    uint8_t last_order_ = 0, last_row_ = 0;  // the row played before this one
    std::array<std::array<uint8_t, 2>, 8> effects_{};  // the row's, per channel
    std::bitset<128 * 64> played_;
};

// The first pass from the song's start: its ticks, arrivals and end.
struct FirstPass {
    long ticks = 0;
    std::array<OrderArrival, 128> arrivals{};
    SongEnd end;
};
FirstPass first_pass(const SongMap& song);

// The ticks of `passes` passes from `start`, the first to the song's `end`.
long song_ticks(const SongMap& song, SongStart start, const SongEnd& end, int passes);

}  // namespace host::mod
