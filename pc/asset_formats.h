// What each of the program's assets holds, byte for byte: the formats the
// program reads and the host tools and the kit write and check, named once
// for all of them, and one row for each asset saying what the hosts and the
// kit check of it. The block that carries the assets is pc/asset_block.h;
// docs/assets.md lists every place an asset touches.
#pragma once
#include "pc/asset_block.h"
#include "pc/types.h"

// font8x8: one glyph for each code from first_code to last_code, eight
// rows of one byte, bit 7 the leftmost pixel.
namespace font_format {
constexpr u8 first_code = 32;
constexpr u8 last_code = 127;
constexpr u16 glyph_rows = 8;
constexpr u16 bytes = (last_code - first_code + 1) * glyph_rows;
static_assert(bytes == 768);
}  // namespace font_format

// crawl_text: one record a text line: line_chars characters, the palette
// index of the next line's colour, CR, LF. The last record carries
// end_of_text in its colour place and ends there, without CR LF.
namespace crawl_format {
constexpr u16 line_chars = 19;
constexpr u16 record_tail = 3;  // colour byte, CR, LF
constexpr u16 record_bytes = line_chars + record_tail;
constexpr u8 end_of_text = 0xFB;
// The records a text of `bytes` bytes holds, its short last one included.
constexpr u32 records_in(u32 bytes) { return (bytes + 2) / record_bytes; }
static_assert(record_bytes == 22);
}  // namespace crawl_format

// title_glyphs: 24x16-pixel glyphs, three bytes a row, bit 7 the leftmost
// pixel. The built-in title has seven, its fourth and eighth letters
// repeating the glyph before them; a title of nine has one per letter.
namespace title_format {
constexpr u16 letters = 9;
constexpr u16 glyph_width = 24;
constexpr u16 glyph_rows = 16;
constexpr u16 glyph_row_bytes = glyph_width / 8;
constexpr u16 glyph_bytes = glyph_rows * glyph_row_bytes;
constexpr u16 builtin_glyphs = 7;
constexpr u16 builtin_bytes = builtin_glyphs * glyph_bytes;
constexpr u16 one_per_letter_bytes = letters * glyph_bytes;
static_assert(builtin_bytes == 336 && one_per_letter_bytes == 432);
}  // namespace title_format

// banner_bitmap: 256x6 pixels, one bit each, bit 7 of a byte the leftmost.
namespace banner_format {
constexpr u16 width = 256;
constexpr u16 rows = 6;
constexpr u16 row_bytes = width / 8;
constexpr u16 bytes = rows * row_bytes;
static_assert(bytes == 192);
}  // namespace banner_format

// palette: empty (the program computes its own colours) or the DAC's 256
// entries as six-bit red, green and blue, in the order they are sent to
// the DAC's data port.
namespace palette_format {
constexpr u16 entries = 256;
constexpr u16 bytes = entries * 3;
constexpr u8 largest_component = 63;
}  // namespace palette_format

// What the hosts and the kit know of each asset besides its bytes: its file
// in an intro's assets/ folder, whether it may be left out (its entry in
// the block is then empty), and the sizes and byte values the program can
// show. The program itself reads none of this.
namespace asset_rules {

struct Rule {
    AssetId id;
    const char* file;  // in an intro's assets/ folder
    bool optional;
    u16 sizes[2];       // the sizes it may have (an unused place 0); {0, 0}: any size
    u8 largest_byte;    // every byte at most this
    const char* refusal;  // what the hosts say when it breaks the rule; null: no rule
};

inline constexpr Rule rules[asset_block::asset_count] = {
    {AssetId::font8x8, "font8x8.bin", false, {font_format::bytes, 0}, 0xFF,
     "the font must be 768 bytes (96 glyphs of 8 rows)"},
    {AssetId::crawl_text, "crawl.txt", false, {0, 0}, 0xFF, nullptr},
    {AssetId::title_glyphs, "title.bin", false, {title_format::builtin_bytes, title_format::one_per_letter_bytes},
     0xFF, "the title must be 336 bytes (seven glyphs) or 432 bytes (nine glyphs)"},
    {AssetId::banner_bitmap, "banner.bin", false, {banner_format::bytes, 0}, 0xFF,
     "the banner must be 192 bytes (256 x 6 pixels)"},
    {AssetId::signoff_text, "signoff.txt", false, {0, 0}, 0xFF, nullptr},
    {AssetId::module, "tune.mod", false, {0, 0}, 0xFF, nullptr},  // the player checks it
    {AssetId::palette, "palette.bin", true, {palette_format::bytes, 0}, palette_format::largest_component,
     "the palette must be 768 bytes of six-bit values (0 to 63), or absent"},
};

constexpr const Rule& of(AssetId id) { return rules[static_cast<u16>(id)]; }

// Whether an asset of `size` bytes has a size its rule allows; an optional
// asset may also be empty.
constexpr bool size_allowed(const Rule& rule, u32 size) {
    if (size == 0 && rule.optional) return true;
    if (rule.sizes[0] == 0) return true;
    return size != 0 && (size == rule.sizes[0] || size == rule.sizes[1]);
}

constexpr bool rows_complete() {
    for (u16 i = 0; i < asset_block::asset_count; ++i) {
        const Rule& r = rules[i];
        const bool has_rule = r.sizes[0] != 0 || r.largest_byte != 0xFF;
        if (static_cast<u16>(r.id) != i || r.file == nullptr || has_rule != (r.refusal != nullptr)) return false;
    }
    return true;
}
static_assert(rows_complete(), "one row for each AssetId, in AssetId order, a refusal with each rule");

}  // namespace asset_rules
