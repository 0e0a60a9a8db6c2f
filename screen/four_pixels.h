// Drawing four pixels of one colour from a 4-bit pattern with one 32-bit
// read-modify-write instead of a branch per pixel. The caller points far_a
// at the block drawn into.
#pragma once
#include "pc/pc.h"

// A colour in all four bytes of a word.
constexpr u32 four_of(u8 colour) { return colour * u32{0x01010101}; }

// For each pattern, the bytes of the four pixels a draw keeps: bit 3 of the
// pattern is the leftmost pixel, the lowest byte of the little-endian word.
struct FourPixelKeep {
    u32 mask[16];
};
constexpr FourPixelKeep make_four_pixel_keep() {
    FourPixelKeep keep{};
    for (u32 n = 0; n < 16; ++n) {
        keep.mask[n] = ~u32{0};
        for (u32 j = 0; j < 4; ++j)
            if (n & (8 >> j)) keep.mask[n] &= ~(u32{0xFF} << (8 * j));
    }
    return keep;
}
inline constexpr FourPixelKeep four_pixel_keep = make_four_pixel_keep();

// One colour's bytes for each pattern, so that a draw is a load, an AND
// with the kept bytes, an OR with these and a store.
struct FourPixelPaint {
    u32 set[16];
    constexpr void set_colour(u8 colour) {
        for (u32 n = 0; n < 16; ++n) set[n] = four_of(colour) & ~four_pixel_keep.mask[n];
    }
    // Sets the pixels of `pattern` (bits 3..0, left to right, 0..15) at
    // `position` + Displacement; clear bits keep their pixel.
    template <u16 Displacement = 0>
    void draw(unsigned pattern, u16 position) const {
        u32 pixels = pc::far_a.read32<Displacement>(position);
        pc::far_a.write32<Displacement>(position, (pixels & four_pixel_keep.mask[pattern]) | set[pattern]);
    }
};

constexpr FourPixelPaint make_four_pixel_paint(u8 colour) {
    FourPixelPaint paint{};
    paint.set_colour(colour);
    return paint;
}
