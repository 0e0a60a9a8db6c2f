// Channel records and the row sequencer. Everything here except
// init_player and free_module runs inside the sound interrupt, from
// player_tick; the foreground touches it only while `playing` is 0.
#pragma once
#include "frame/dos_services.h"
#include "player/module.h"

// The per-channel player record, shared by the sequencer, the effects and
// the renderer. cell_sample..effect_param hold the current row's cell.
struct ChannelState {
    u16 note_period;  // period before the current row; 0 = no note yet
    u16 last_sample;  // last non-zero sample number seen; 0 = none
    u32 frequency;    // Hz, worked out from `period` on every rendered tick
    u8 volume;        // 0..64
    u16 loop_length;  // bytes; 2 or less means no loop
    u16 loop_start;   // bytes
    Block sample_block;
    u32 position;      // 24.8 read position in the sample
    u32 end_position;  // sample length × 256
    u8 cell_sample;
    u16 period;  // 0 = the channel is not rendered
    u8 effect;
    u8 effect_param;
    Block render_block;  // 4096 bytes at the output rate
    u16 render_count;    // bytes rendered on the current tick
    u8 active;
    u8 tremolo_pos;
    u8 tremolo_base_volume;
    u8 vibrato_param;
    u8 vibrato_pos;
    u16 vibrato_base_period;
    u16 porta_target;
    u8 porta_speed;
    u8 arpeggio_step;
    u16 arpeggio_periods[3];
};

constexpr u16 render_block_paragraphs = 256;
constexpr u16 render_block_bytes = render_block_paragraphs * 16;
constexpr u8 initial_speed = 6;
constexpr u8 full_master_volume = 64;
constexpr u8 before_first_row = 255;  // `row` after a jump or break

extern ChannelState channels[max_channels];
extern u8 order_pos;
extern u8 row;  // 0..63, or before_first_row
extern u8 tick;
extern u8 speed;  // ticks per row; 0 holds the row
extern u8 master_volume;

// Reads row `row` of the pattern at `order_pos` into the used channels and
// starts, restarts or re-pitches their samples by the cell rules. Tick 0 only.
void process_row();
// Points the channel at the header slot of its cell_sample (1..sample_count)
// and returns that slot; the position stays under a tone portamento.
const SampleHeader& trigger_sample(ChannelState& channel);
// Moves to the next row; after row 63, to the next order position.
void advance_row();
// Moves to the next order position, wrapping at the song's end to restart_pos.
void advance_order();
// Effect B, every tick: continue at row 0 of order position effect_param
// (restart_pos when that lies at or beyond the song's end).
void position_jump(ChannelState& channel);
// Effect D, tick 0 only: continue at row effect_param (at most 63) of the
// next order position.
void pattern_break(ChannelState& channel);
// Effect F, every tick: speed ← effect_param when it is below 32.
void set_speed(ChannelState& channel);
