// The loaded module: the header image, the unpacked pattern blocks and the
// sample blocks. Written only by load_module (foreground, while `playing`
// is 0) and init_player; read by the sequencer, the effects and the
// renderer inside the sound interrupt.
#pragma once
#include "frame/dos_services.h"
#include "pc/pc.h"

// One 30-byte sample slot of the header image. After load_module the three
// word fields of every used slot hold byte counts in the machine's order.
struct SampleHeader {
    u8 name[22];
    u16 length;
    u8 finetune;  // read, never used: every sample plays at finetune 0
    u8 volume;
    u16 loop_start;
    u16 loop_length;
};
static_assert(sizeof(SampleHeader) == 30);

constexpr int max_sample_slots = 31;
constexpr int order_table_size = 128;

// The first 1084 bytes of the module file, laid out as a 31-slot file.
struct ModuleHeader {
    u8 title[20];
    SampleHeader samples[max_sample_slots];
    u8 song_length;
    u8 restart_pos;
    u8 order_table[order_table_size];
    u8 signature[4];
};
static_assert(sizeof(ModuleHeader) == 1084);

// An unpacked pattern cell: sample u8, period u16 (little-endian), effect
// u8, parameter u8, five bytes with no padding inside a pattern block.
constexpr u16 cell_size = 5;
constexpr u16 cell_sample_offset = 0;
constexpr u16 cell_period_offset = 1;
constexpr u16 cell_effect_offset = 3;
constexpr u16 cell_param_offset = 4;
constexpr u16 rows_per_pattern = 64;
constexpr u8 max_channels = 8;

// The 15-slot variant, which has no signature, always has four channels.
constexpr u8 old_variant_slots = 15;
constexpr u8 old_variant_channels = 4;

// The DOS blocks load_module asks for, in paragraphs: a pattern's unpacked
// cells, and the data of a sample of `bytes` bytes. A slot of one word
// (empty_sample_bytes) holds no sample and takes no block.
constexpr u16 pattern_block_paragraphs(u8 channels) {
    return static_cast<u16>(rows_per_pattern * cell_size * channels / 16);
}
constexpr u16 sample_block_paragraphs(u16 bytes) { return static_cast<u16>((bytes >> 4) + 1); }
constexpr u16 empty_sample_bytes = 2;
static_assert(rows_per_pattern * cell_size % 16 == 0, "a pattern's cells fill whole paragraphs");

// Why the last load_module left the player with or without a module.
enum class ModuleStatus : u8 {
    none,               // nothing loaded since init_player
    ok,
    truncated,          // plays: sample data ended early, samples cut short
    cannot_open,
    too_short,          // header or pattern data missing
    bad_channel_count,  // signature unknown, or 0 or more than 8 channels
    bad_song_length,    // song length 0 or above 128
    bad_order_table,    // an order entry of 255
    sample_too_long,    // a sample of 32768 words or more
    no_memory,          // a render, pattern or sample block was refused
};

extern ModuleHeader module_header;
extern u8 pattern_count;
extern Block pattern_blocks[256];
extern u8 sample_count;
extern u8 channel_count;  // 0 whenever no module is playable
extern Block sample_blocks[max_sample_slots];
extern ModuleStatus module_status;

// "\r\nНе могу выделить память" in code page 866.
extern const char loader_no_memory_text[];

// The channel count the header image's signature gives for the 31-slot
// variants; 0 when none matches. The host uses it too, to say how much
// memory a refused module needs.
u8 signature_channels();

// True when the status leaves a module that player_tick plays.
inline bool module_playable(ModuleStatus status) {
    return status == ModuleStatus::ok || status == ModuleStatus::truncated;
}

// A big-endian word count from the file as a byte count: the two bytes
// exchanged, then doubled, in 16 bits.
inline u16 swap_word_to_bytes(u16 word) {
    u16 swapped = static_cast<u16>((word >> 8) | (word << 8));
    return static_cast<u16>(swapped << 1);
}
