/*
 * Works out how long a song plays by following its effects, without rendering sound. The bytes
 * that steer it are first copied out of the machine's memory, so a walk changes no player state.
 * Position and speed carry over from one pass to the next, while the record of played rows starts
 * empty each time.
 */
#include "host/mod/song_walk.h"

#include <algorithm>

#include "player/channels.h"
#include "player/module.h"

namespace host::mod {
namespace {

constexpr uint8_t effect_jump = 0xB;
constexpr uint8_t effect_break = 0xD;
constexpr uint8_t effect_speed = 0xF;
constexpr uint8_t slowest_speed = 31;  // a larger F parameter is a tempo, not played
constexpr uint8_t last_row = rows_per_pattern - 1;

}  // namespace

SongMap loaded_song_map(const machine::Machine& m) {
    SongMap song;
    song.song_length = module_header.song_length;
    song.restart = module_header.restart_pos;
    std::copy(std::begin(module_header.order_table), std::end(module_header.order_table), song.orders.begin());
    song.channels = channel_count;
    const size_t cells = size_t(rows_per_pattern) * channel_count;
    song.cells.resize(pattern_count * cells);
    for (size_t p = 0; p < pattern_count; ++p) {
        // The block is held as a segment: 0x1234 becomes byte 0x12340 of the machine's memory.
        const uint8_t* block = m.memory() + (uint32_t(pattern_blocks[p]) << 4);
        for (size_t i = 0; i < cells; ++i)
            song.cells[p * cells + i] = {block[i * cell_size + cell_effect_offset],
                                         block[i * cell_size + cell_param_offset]};
    }
    return song;
}

SongWalk::SongWalk(const SongMap& song, SongStart start)
    : song_(song), order_(start.order), speed_(start.speed) {}

long SongWalk::next_pass(const SongEnd* end, std::array<OrderArrival, 128>* arrivals) {
    played_.reset();
    for (long ticks = 0;; ++ticks) {
        if (tick_ == 0) {
            if (row_ == before_first_row) row_ = 0;  // as process_row reads it
            const size_t at = size_t(order_) * rows_per_pattern + row_;
            // Returns before this row is counted, with the tick at 0, so the next pass begins by
            // playing it.
            if (played_[at]) return ticks;
            if (end != nullptr && ticks > 0 && last_order_ == end->last_order && last_row_ == end->last_row &&
                order_ == end->next_order && row_ == end->next_row)
                return ticks;
            played_[at] = true;
            last_order_ = order_;
            last_row_ = row_;
            // Taken before the row's own effects, so the speed is the one the song brings along.
            if (arrivals != nullptr && (*arrivals)[order_].tick < 0) (*arrivals)[order_] = {ticks, speed_};
            read_row();
        }
        play_tick();
    }
}

void SongWalk::read_row() {
    for (uint8_t n = 0; n < song_.channels; ++n) effects_[n] = song_.cell(song_.orders[order_], row_, n);
}

// One tick as player_tick moves the song: the row's effects in channel
// order, then the tick and row advance.
void SongWalk::play_tick() {
    for (uint8_t n = 0; n < song_.channels; ++n) {
        const auto [effect, param] = effects_[n];
        // Repeats on every tick, so it overrides a break in a later channel: with B 5 and D at
        // speed 6, tick 0 ends in order 6, but tick 1 goes back to order 5, row 0.
        if (effect == effect_jump) {
            order_ = param < song_.song_length ? param : song_.restart;
            row_ = before_first_row;
        } else if (effect == effect_break && tick_ == 0) {
            // One row short, as the advance at the row's end adds 1: 5 gives 4, then 5. For 0 it
            // wraps to 255, then 0.
            row_ = uint8_t(std::min(param, last_row) - 1);
            advance_order();
        } else if (effect == effect_speed && param <= slowest_speed) {
            speed_ = param;
        }
    }
    tick_ = uint8_t(tick_ + 1);
    if (tick_ == speed_ && speed_ != 0) {
        tick_ = 0;
        row_ = uint8_t(row_ + 1);
        if (row_ > last_row) {
            row_ = 0;
            advance_order();
        }
    }
}

void SongWalk::advance_order() {
    order_ = uint8_t(order_ + 1);
    if (order_ == song_.song_length) order_ = song_.restart;
}

FirstPass first_pass(const SongMap& song) {
    FirstPass pass;
    SongWalk walk(song, SongStart{});
    pass.ticks = walk.next_pass(nullptr, &pass.arrivals);
    pass.end = walk.last_move();
    return pass;
}

// Only the first pass stops at the end move; later ones run until they meet a row of their own.
// Fewer than one pass still counts as one.
long song_ticks(const SongMap& song, SongStart start, const SongEnd& end, int passes) {
    SongWalk walk(song, start);
    long ticks = walk.next_pass(&end);
    for (int i = 1; i < passes; ++i) ticks += walk.next_pass();
    return ticks;
}

}  // namespace host::mod
