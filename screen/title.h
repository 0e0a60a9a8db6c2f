// The bobbing, sparkling title and the ramping banner at the top of the
// picture, drawn last in each frame. Foreground only.
#pragma once
#include "pc/types.h"

// Letter heights of the travelling wave, closed by the end value 255.
constexpr u8 bounce_wave_end = 255;
constexpr int bounce_wave_length = 40;
extern const u8 bounce_wave[bounce_wave_length + 1];

extern u8 wave_phase;     // index into bounce_wave, 0..39; starts at 0
extern u8 banner_colour;  // grey of the banner, 1..63; starts at 1

constexpr u8 title_colour = 69;

// Draws the eight bits of `bits` as eight pixels of one row from `position`
// on, bit 7 first: a set bit takes `colour`, a clear bit leaves its pixel.
// Writes through far_a as the caller set it (back_buffer) and returns the
// position eight pixels on.
u16 draw_bits8(u8 bits, u8 colour, u16 position);

// Steps the banner's grey and the wave, then draws the banner (rows 35..40)
// and the nine letters (rows 0..30) into back_buffer; every glyph byte is
// masked with a fresh random value, so the letters sparkle.
void draw_title_and_banner();
