#include "screen/title.h"

#include "pc/asset_formats.h"
#include "screen/four_pixels.h"
#include "screen/random_bytes.h"
#include "screen/screen.h"
#include "screen/starfield.h"

const u8 bounce_wave[bounce_wave_length + 1] = {
    0,  0,  1,  1,  2,  3,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 12, 13, 14, 14,
    15, 15, 15, 14, 13, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  3,  2,  1,  1,
    bounce_wave_end};

u8 wave_phase;
u8 banner_colour = 1;

namespace {

constexpr u8 darkest_banner = 63;
constexpr u16 banner_left = 32;
constexpr u16 banner_top = 35;
constexpr u16 banner_rows = banner_format::rows;
constexpr u16 banner_row_bytes = banner_format::row_bytes;

constexpr int letter_count = title_format::letters;
constexpr u16 letter_left = 22;
constexpr u16 letter_pitch = 32;
constexpr u8 letter_wave_spacing = 7;
constexpr u16 glyph_rows = title_format::glyph_rows;
constexpr u16 glyph_row_bytes = title_format::glyph_row_bytes;
constexpr u16 glyph_bytes = title_format::glyph_bytes;
// The glyph of each letter in the built-in title of seven glyphs.
constexpr u8 letter_glyphs[letter_count] = {0, 1, 2, 2, 3, 4, 5, 5, 6};
constexpr u16 one_glyph_per_letter = title_format::one_per_letter_bytes;

constexpr FourPixelPaint title_paint = make_four_pixel_paint(title_colour);

u8 next_wave_index(u8 w) {
    ++w;
    return bounce_wave[w] == bounce_wave_end ? 0 : w;
}

// Eight pixels from bits 7..0, left to right, as a read-modify-write of
// each four: a half without a set bit keeps its pixels, which costs less
// than testing it.
template <u16 Displacement = 0>
inline void draw_eight(u8 bits, const FourPixelPaint& paint, u16 position) {
    unsigned all = bits;
    paint.draw<Displacement>(all >> 4, position);
    paint.draw<Displacement + 4>(all & 0x0F, position);
}

// The banner two bytes at a time: a pair with a set bit is drawn whole, a
// pair without one is skipped in one test.
void draw_banner() {
    static_assert(banner_row_bytes % 2 == 0);
    FourPixelPaint paint;
    paint.set_colour(banner_colour);
    const u8* bits = pc::asset(AssetId::banner_bitmap).bytes;
    const u8* end = bits + banner_rows * banner_row_bytes;
    u16 position = banner_top * screen_width + banner_left;
    do {
        const u8* row_end = bits + banner_row_bytes;
        u16 x = position;
        do {
            unsigned pair = static_cast<unsigned>(bits[0] | bits[1] << 8);
            bits += 2;
            if (pair != 0) {
                paint.draw(pair >> 4 & 0x0F, x);
                paint.draw<4>(pair & 0x0F, x);
                paint.draw<8>(pair >> 12, x);
                paint.draw<12>(pair >> 8 & 0x0F, x);
            }
            x = static_cast<u16>(x + 16);
        } while (bits != row_end);
        position = static_cast<u16>(position + screen_width);
    } while (bits != end);
}

constexpr u16 sparkle_rows = letter_count * glyph_rows;
static_assert(sparkle_rows * glyph_row_bytes == sparkled_bytes_count);

const u8* letter_glyph(const AssetBytes& glyphs, u16 letter) {
    bool own_glyphs = glyphs.size >= one_glyph_per_letter;
    u16 glyph = own_glyphs ? letter : letter_glyphs[letter];
    return glyphs.bytes + glyph * glyph_bytes;
}

// One glyph byte under the generator's next sparkle mask, kept at
// sparkled_bytes_at + `at` (far_b).
[[gnu::always_inline]] inline void make_sparkled(u8 glyph_byte, u16 at, u8& low, u8& high) {
    random_step_bytes(low, high);
    pc::far_b.write8<sparkled_bytes_at>(at, static_cast<u8>(glyph_byte & random_bytes_mod255(low, high)));
}

// Masks letter rows from `first` on (letter row / 16, glyph row % 16)
// into crawl_texture, leaving far_b on it, one generator step a byte, on
// the state's bytes, stored back once. Until all are made, or, when
// `polled`, until a read of input status 1 before a row finds the retrace
// on; gives back the rows made by then.
u16 make_sparkle_rows(u16 first, bool polled) {
    static_assert(glyph_row_bytes == 3 && glyph_rows == 16);
    pc::far_b.set(crawl_texture);
    AssetBytes glyphs = pc::asset(AssetId::title_glyphs);
    u8 low = static_cast<u8>(random_state);
    u8 high = static_cast<u8>(random_state >> 8);
    u16 at = static_cast<u16>(first * glyph_row_bytes);
    bool stopped = false;
    while (!stopped && at != sparkled_bytes_count) {
        // One index walks both the masked bytes and the letter's glyph: the
        // glyph's address less the letter's start in the masked bytes, as a
        // number, since as a pointer it may lie before the glyph table.
        u16 letter = at / glyph_bytes;
        u16 letter_start = static_cast<u16>(letter * glyph_bytes);
        uintptr_t glyph = reinterpret_cast<uintptr_t>(letter_glyph(glyphs, letter)) - letter_start;
        u16 letter_end = static_cast<u16>(letter_start + glyph_bytes);
        for (; at != letter_end; at = static_cast<u16>(at + glyph_row_bytes)) {
            stopped = polled && in_vertical_retrace();
            if (stopped) break;
            const u8* row = reinterpret_cast<const u8*>(glyph + at);
            make_sparkled(row[0], at, low, high);
            make_sparkled(row[1], static_cast<u16>(at + 1), low, high);
            make_sparkled(row[2], static_cast<u16>(at + 2), low, high);
        }
    }
    random_state = static_cast<u16>(high << 8 | low);
    return static_cast<u16>(at / glyph_row_bytes);
}

// Draws one letter's sparkled bytes (far_b at `bytes` in crawl_texture),
// row by row from `position`; gives back where the next letter's start.
inline u16 draw_letter(u16 bytes, u16 position) {
    u16 rows = glyph_rows;
    do {
        u8 bits = pc::far_b.read8(bytes);
        if (bits != 0) draw_eight<0>(bits, title_paint, position);
        bits = pc::far_b.read8<1>(bytes);
        if (bits != 0) draw_eight<8>(bits, title_paint, position);
        bits = pc::far_b.read8<2>(bytes);
        if (bits != 0) draw_eight<16>(bits, title_paint, position);
        bytes = static_cast<u16>(bytes + glyph_row_bytes);
        position = static_cast<u16>(position + screen_width);
    } while (--rows != 0);
    return bytes;
}

}  // namespace

u16 draw_bits8(u8 bits, u8 colour, u16 position) {
    draw_eight(bits, make_four_pixel_paint(colour), position);
    return static_cast<u16>(position + 8);
}

u16 sparkle_rows_made;

bool make_sparkles_until_retrace() {
    sparkle_rows_made = make_sparkle_rows(sparkle_rows_made, true);
    return sparkle_rows_made != sparkle_rows;
}

void draw_title_and_banner() {
    make_sparkle_rows(sparkle_rows_made, false);
    sparkle_rows_made = 0;
    pc::far_a.set(back_buffer);
    if (--banner_colour == 0) banner_colour = darkest_banner;
    draw_banner();
    wave_phase = next_wave_index(wave_phase);
    u8 w = wave_phase;
    u16 bytes = sparkled_bytes_at;
    u16 left = letter_left;
    for (int j = 0; j < letter_count; ++j) {
        // The wave's end value sits at bounce_wave_length, so the letter
        // spacing's steps of next_wave_index are one add modulo that length.
        w = static_cast<u8>(w + letter_wave_spacing);
        if (w >= bounce_wave_length) w = static_cast<u8>(w - bounce_wave_length);
        bytes = draw_letter(bytes, static_cast<u16>(bounce_wave[w] * screen_width + left));
        left = static_cast<u16>(left + letter_pitch);
    }
}
