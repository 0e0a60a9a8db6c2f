// The per-tick effect engine. Everything here runs inside the sound
// interrupt, from player_tick. Each handler works on one channel and reads
// the global `tick`; handlers without a parameter argument use effect_param.
#pragma once
#include "player/channels.h"

constexpr u8 period_table_size = 36;
constexpr u16 lowest_period = 113;   // B-3, the table's last entry
constexpr u16 highest_period = 856;  // C-1, the table's first entry
constexpr u8 max_volume = 64;

// Periods for finetune 0, C-1 (856) down to B-3 (113).
extern const u16 period_table[period_table_size];
// 127 × sin(2πi/64), rounded.
extern const i8 sine_table[64];

// The 16-bit value p taken as signed, limited to 113..856.
u16 clamp_period(u16 p);
// Stores the low byte of v, taken as signed, limited to 0..64, as the volume.
void set_volume(ChannelState& channel, u16 v);

void arpeggio(ChannelState& channel);
void portamento_up(ChannelState& channel);
void portamento_down(ChannelState& channel);
void tone_portamento(ChannelState& channel);
void vibrato(ChannelState& channel, u8 param);
void tremolo(ChannelState& channel);
void volume_slide(ChannelState& channel, u8 param);
void sample_offset(ChannelState& channel);
void fine_portamento_up(ChannelState& channel);
void fine_portamento_down(ChannelState& channel);
void fine_volume_up(ChannelState& channel);
void fine_volume_down(ChannelState& channel);
// Runs the handlers of the channel's current effect for this tick.
void dispatch_effect(ChannelState& channel);
