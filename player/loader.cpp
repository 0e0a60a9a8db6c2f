// The module loader: header image, unpacked patterns, sample blocks.
// Foreground only, while `playing` is 0. A module it refuses leaves
// channel_count 0 and module_status saying why; every block it did obtain
// stays recorded for free_module.
#include "player/channels.h"
#include "player/module.h"
#include "player/player.h"

ModuleHeader module_header;
u8 pattern_count;
Block pattern_blocks[256];
u8 sample_count;
u8 channel_count;
Block sample_blocks[max_sample_slots];
ModuleStatus module_status;

const char loader_no_memory_text[] =
    "\r\n\x8D\xA5 \xAC\xAE\xA3\xE3 \xA2\xEB\xA4\xA5\xAB\xA8\xE2\xEC \xAF\xA0\xAC\xEF\xE2\xEC";

namespace {

constexpr u8 read_only = 0;
constexpr u8 from_start = 0;
constexpr u16 header_bytes = sizeof(ModuleHeader);
constexpr u8 first_signature_char = 32;  // below: the 15-slot variant
constexpr u16 old_song_fields = 470;     // song length, restart, order table
constexpr u16 song_fields = 950;
constexpr u16 song_field_bytes = 130;
constexpr u32 old_patterns_start = 600;
constexpr u16 largest_sample_word = 0x7FFF;

u8* header_bytes_at(u16 offset) { return reinterpret_cast<u8*>(&module_header) + offset; }

bool signature_is(const char* text) {
    for (int i = 0; i < 4; ++i)
        if (module_header.signature[i] != static_cast<u8>(text[i])) return false;
    return true;
}

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }

// Picks the variant by the first signature byte; the file is left at the
// first pattern.
void choose_variant(u16 handle) {
    if (module_header.signature[0] < first_signature_char) {
        sample_count = old_variant_slots;
        channel_count = old_variant_channels;
        for (u16 i = 0; i < song_field_bytes; ++i)
            *header_bytes_at(static_cast<u16>(song_fields + i)) =
                *header_bytes_at(static_cast<u16>(old_song_fields + i));
        file_seek(handle, old_patterns_start, from_start);
    } else {
        sample_count = max_sample_slots;
        channel_count = signature_channels();
    }
}

// The header's own numbers that the player cannot work with.
ModuleStatus check_header() {
    if (channel_count == 0 || channel_count > max_channels) return ModuleStatus::bad_channel_count;
    if (module_header.song_length == 0 || module_header.song_length > order_table_size)
        return ModuleStatus::bad_song_length;
    for (int i = 0; i < order_table_size; ++i)
        if (module_header.order_table[i] == 255) return ModuleStatus::bad_order_table;
    for (int i = 0; i < sample_count; ++i) {
        u16 stored = module_header.samples[i].length;
        u16 words = static_cast<u16>((stored >> 8) | (stored << 8));
        if (words > largest_sample_word) return ModuleStatus::sample_too_long;
    }
    return ModuleStatus::ok;
}

// The largest of all 128 order entries plus one, in 8 bits.
u8 count_patterns() {
    u8 largest = 0;
    for (int i = 0; i < order_table_size; ++i)
        if (module_header.order_table[i] > largest) largest = module_header.order_table[i];
    return static_cast<u8>(largest + 1);
}

// Expands the 4 file bytes at `offset` of the block into a 5-byte cell.
// A sample number beyond the variant's slots is dropped: the cell then
// carries no sample.
void unpack_cell(u16 offset) {
    u8 b0 = pc::far_a.read8(offset);
    u8 b1 = pc::far_a.read8(static_cast<u16>(offset + 1));
    u8 b2 = pc::far_a.read8(static_cast<u16>(offset + 2));
    u8 b3 = pc::far_a.read8(static_cast<u16>(offset + 3));
    u8 sample = static_cast<u8>((b0 & 0xF0) | (b2 >> 4));
    if (sample > sample_count) sample = 0;
    pc::far_a.write8(static_cast<u16>(offset + cell_param_offset), b3);
    pc::far_a.write8(static_cast<u16>(offset + cell_effect_offset), b2 & 0x0F);
    pc::far_a.write16(static_cast<u16>(offset + cell_period_offset),
                      static_cast<u16>(((b0 & 0x0F) << 8) | b1));
    pc::far_a.write8(static_cast<u16>(offset + cell_sample_offset), sample);
}

ModuleStatus load_pattern(u16 handle, u8 pattern) {
    Block block = block_allocate(pattern_block_paragraphs(channel_count));
    if (block == 0) {
        print_string(loader_no_memory_text);
        return ModuleStatus::no_memory;
    }
    pattern_blocks[pattern] = block;
    u16 cells = static_cast<u16>(rows_per_pattern * channel_count);
    for (u16 i = 0; i < cells; ++i) {
        u16 offset = static_cast<u16>(i * cell_size);
        if (file_read_far(handle, block, offset, 4) != 4) return ModuleStatus::too_short;
        pc::far_a.set(block);
        unpack_cell(offset);
    }
    return ModuleStatus::ok;
}

ModuleStatus load_patterns(u16 handle) {
    pattern_count = count_patterns();
    for (u16 p = 0; p < pattern_count; ++p) {
        ModuleStatus status = load_pattern(handle, static_cast<u8>(p));
        if (status != ModuleStatus::ok) return status;
    }
    return ModuleStatus::ok;
}

// Keeps the loop inside the sample's `length` bytes.
void correct_loop(SampleHeader& h) {
    if (h.loop_start > h.length) {
        h.loop_start = 0;
        h.loop_length = 0;
    }
    if (u32{h.loop_start} + h.loop_length > h.length)
        h.loop_length = static_cast<u16>(h.length - h.loop_start);
}

// Converts one slot and reads its data; `file_position` follows the file.
ModuleStatus load_sample(u16 handle, int slot, u32& file_position) {
    SampleHeader& h = module_header.samples[slot];
    h.length = swap_word_to_bytes(h.length);
    h.loop_start = swap_word_to_bytes(h.loop_start);
    h.loop_length = swap_word_to_bytes(h.loop_length);
    correct_loop(h);
    if (h.length == empty_sample_bytes) {
        h.length = 0;
        file_position += 2;
        file_seek(handle, file_position, from_start);
        return ModuleStatus::ok;
    }
    Block block = block_allocate(sample_block_paragraphs(h.length));
    if (block == 0) {
        print_string(loader_no_memory_text);
        return ModuleStatus::no_memory;
    }
    sample_blocks[slot] = block;
    u16 got = file_read_far(handle, block, 0, h.length);
    file_position += h.length;
    if (got >= h.length) return ModuleStatus::ok;
    h.length = got;  // the file ended inside this sample
    correct_loop(h);
    return ModuleStatus::truncated;
}

ModuleStatus load_samples(u16 handle, u32 file_position) {
    ModuleStatus result = ModuleStatus::ok;
    for (int i = 0; i < sample_count; ++i) {
        ModuleStatus status = load_sample(handle, i, file_position);
        if (status == ModuleStatus::no_memory) return status;
        if (status == ModuleStatus::truncated) result = status;
    }
    return result;
}

ModuleStatus load_from(u16 handle) {
    if (file_read(handle, &module_header, header_bytes) != header_bytes) return ModuleStatus::too_short;
    choose_variant(handle);
    ModuleStatus status = check_header();
    if (status != ModuleStatus::ok) return status;
    status = load_patterns(handle);
    if (status != ModuleStatus::ok) return status;
    u32 first_sample = (sample_count == max_sample_slots ? header_bytes : old_patterns_start) +
                       u32{pattern_count} * rows_per_pattern * 4 * channel_count;
    status = load_samples(handle, first_sample);
    if (module_header.restart_pos >= module_header.song_length) module_header.restart_pos = 0;
    return status;
}

}  // namespace

u8 signature_channels() {
    const u8* s = module_header.signature;
    if (signature_is("M.K.") || signature_is("M!K!")) return 4;
    if (signature_is("OKTA")) return 8;
    if (is_digit(s[0]) && is_digit(s[1]) && s[2] == 'C' && s[3] == 'H')
        return static_cast<u8>(10 * (s[0] - '0') + (s[1] - '0'));
    if (s[1] == 'C' && s[2] == 'H' && s[3] == 'N') return static_cast<u8>(s[0] - '0');
    if (s[0] == 'F' && s[1] == 'L' && s[2] == 'T') return static_cast<u8>(s[3] - '0');
    return 0;
}

void load_module(const char* path) {
    if (module_status == ModuleStatus::no_memory) return;  // render blocks missing
    u16 handle = file_open(path, read_only);
    ModuleStatus status = ModuleStatus::cannot_open;
    if (handle != invalid_handle) {
        status = load_from(handle);
        file_close(handle);
    }
    module_status = status;
    if (!module_playable(status)) channel_count = 0;
}
