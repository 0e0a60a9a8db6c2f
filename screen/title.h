// The bobbing, sparkling title and the ramping banner at the top of the
// picture, drawn last in each frame. Foreground only.
#pragma once
#include "pc/asset_formats.h"
#include "pc/types.h"
#include "screen/starfield.h"

// Letter heights of the travelling wave, closed by the end value 255.
constexpr u8 bounce_wave_end = 255;
constexpr int bounce_wave_length = 40;
extern const u8 bounce_wave[bounce_wave_length + 1];

extern u8 wave_phase;     // index into bounce_wave, 0..39; starts at 0
extern u8 banner_colour;  // grey of the banner, 1..63; starts at 1

constexpr u8 title_colour = 69;

// The coming frame's glyph bytes under their sparkle masks, letter by
// letter, row by row, 0 where a byte draws nothing: in crawl_texture, just
// below the stars' sprite offsets.
constexpr u16 sparkled_bytes_count = title_format::letters * title_format::glyph_rows * title_format::glyph_row_bytes;
constexpr u16 sparkled_bytes_at = sprite_offsets_at - sparkled_bytes_count;

// Draws the eight bits of `bits` as eight pixels of one row from `position`
// on, bit 7 first: a set bit takes `colour`, a clear bit leaves its pixel.
// Writes through far_a as the caller set it (back_buffer) and returns the
// position eight pixels on.
u16 draw_bits8(u8 bits, u8 colour, u16 position);

// Steps the banner's grey and the wave, then draws the banner (rows 35..40)
// and the nine letters (rows 0..30) into back_buffer; every glyph byte is
// masked with a fresh random value, so the letters sparkle. The masks are
// taken after the frame's star respawns; those made ahead
// (make_sparkles_until_retrace) are used as they are, the rest are made first.
void draw_title_and_banner();

// How many letter rows (three glyph bytes each, 144 in all) of the coming
// frame have their sparkle masks made ahead. 0 after draw_title_and_banner.
extern u16 sparkle_rows_made;

// Makes the coming frame's sparkle masks ahead of the draw, a letter row
// between reads of input status 1, until all are made (false) or a read
// finds the vertical retrace on (true). Only once the coming frame's stars
// have all been moved (stars_moved), since their respawns take their
// random steps first.
bool make_sparkles_until_retrace();
