// The general voice mixer behind player/mixer.h: its voices, its buffers
// and its inner passes. mix_voice and mix_stereo_slot run inside the sound
// interrupt; build_clip_table in the foreground, from alloc_mixer_buffers.
#pragma once
#include "frame/dos_services.h"
#include "player/mixer.h"

// One voice: signed 8-bit source data mixed at its own rate, volume and pan.
struct VoiceRecord {
    Block source_block;
    u16 source_offset;  // first source byte in source_block
    u32 source_length;  // source samples
    u32 source_pos;     // 24.8
    u32 source_rate;    // source samples per second
    u8 mix_volume;      // applied as mix_volume / 256
    u8 pan;             // 255 first byte of a frame, 0 second, 128 both
    u8 sounding;
};

constexpr int voice_count = 32;
constexpr int mix_voice_count = 23;  // voices walked; sizes the clip table
constexpr u16 clip_table_bytes = mix_voice_count * 256;
constexpr u16 clip_zero = mix_voice_count * 128;  // entry for the sum 0
constexpr u16 clip_table_paragraphs = mix_voice_count * 16 + 1;
// A voice adds -128..126 to a sum, so every sum indexes inside the table.
static_assert(clip_zero - mix_voice_count * 128 >= 0);
static_assert(clip_zero + mix_voice_count * 126 < clip_table_bytes);

extern VoiceRecord voices[voice_count];
extern Block clip_table;       // clip_table_bytes of unsigned output bytes
extern Block mix_accumulator;  // one signed 16-bit sum per byte of a half

// The half length H in bytes.
u16 half_length();
// Adds voice n into the accumulator and moves it on by one half.
void mix_voice(int n);
// One stereo pass: `frames` source bytes from `source_start`, `frame_step`
// (24.8) apart, each times `multiplier` / 256, added into every second sum
// from sum `first_sum`.
void mix_stereo_slot(Block source, u16 source_start, u32 frame_step, u16 frames,
                     u8 multiplier, u16 first_sum);
// Fills clip_table: entry j = clamp(j - clip_zero, -128, 127) + 128.
void build_clip_table();
