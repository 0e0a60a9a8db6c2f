#include "screen/title.h"

#include "screen/four_pixels.h"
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
constexpr u16 banner_rows = 6;
constexpr u16 banner_row_bytes = 32;

constexpr int letter_count = 9;
constexpr u16 letter_left = 22;
constexpr u16 letter_pitch = 32;
constexpr u8 letter_wave_spacing = 7;
constexpr u16 glyph_rows = 16;
constexpr u16 glyph_row_bytes = 3;
constexpr u16 glyph_bytes = glyph_rows * glyph_row_bytes;
// The built-in title has seven glyphs: its fourth and eighth letters
// repeat the glyph before them. A title of nine glyphs has one per letter.
constexpr u8 letter_glyphs[letter_count] = {0, 1, 2, 2, 3, 4, 5, 5, 6};
constexpr u16 one_glyph_per_letter = letter_count * glyph_bytes;
constexpr u16 sparkle_range = 255;

u8 next_wave_index(u8 w) {
    ++w;
    return bounce_wave[w] == bounce_wave_end ? 0 : w;
}

// Eight pixels of one colour from bits 7..0, left to right: a read-modify-
// write of four pixels for each half that has a set bit.
inline void draw_eight(u8 bits, u32 colours, u16 position) {
    if (bits & 0xF0) draw_four_pixels(static_cast<u8>(bits >> 4), colours, position);
    if (bits & 0x0F) draw_four_pixels(bits, colours, static_cast<u16>(position + 4));
}

void draw_banner() {
    u32 colours = four_of(banner_colour);
    const u8* banner = pc::asset(AssetId::banner_bitmap).bytes;
    for (u16 r = 0; r < banner_rows; ++r) {
        u16 position = static_cast<u16>((banner_top + r) * screen_width + banner_left);
        const u8* bits = banner + r * banner_row_bytes;
        for (u16 b = 0; b < banner_row_bytes; ++b)
            draw_eight(bits[b], colours, static_cast<u16>(position + 8 * b));
    }
}

// Draws one letter with a fresh sparkle mask for every glyph byte, taken
// from the generator state `state` in row order; returns the state after
// the last mask, for the caller to carry on with.
u16 draw_letter(const u8* glyph, u16 top, u16 left, u16 state) {
    u16 position = static_cast<u16>(top * screen_width + left);
    for (u16 r = 0; r < glyph_rows; ++r) {
        for (u16 b = 0; b < glyph_row_bytes; ++b) {
            state = random_step(state);
            u8 mask = static_cast<u8>(state % sparkle_range);
            draw_eight(glyph[r * glyph_row_bytes + b] & mask, four_of(title_colour),
                       static_cast<u16>(position + 8 * b));
        }
        position = static_cast<u16>(position + screen_width);
    }
    return state;
}

}  // namespace

u16 draw_bits8(u8 bits, u8 colour, u16 position) {
    draw_eight(bits, four_of(colour), position);
    return static_cast<u16>(position + 8);
}

void draw_title_and_banner() {
    pc::far_a.set(back_buffer);
    if (--banner_colour == 0) banner_colour = darkest_banner;
    draw_banner();
    wave_phase = next_wave_index(wave_phase);
    u8 w = wave_phase;
    u16 state = random_state;
    AssetBytes glyphs = pc::asset(AssetId::title_glyphs);
    bool own_glyphs = glyphs.size >= one_glyph_per_letter;
    for (int j = 0; j < letter_count; ++j) {
        for (u8 step = 0; step < letter_wave_spacing; ++step) w = next_wave_index(w);
        u16 glyph = own_glyphs ? static_cast<u16>(j) : letter_glyphs[j];
        state = draw_letter(glyphs.bytes + glyph * glyph_bytes, bounce_wave[w],
                            static_cast<u16>(letter_left + letter_pitch * j), state);
    }
    random_state = state;
}
