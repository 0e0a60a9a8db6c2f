// Drawing four pixels of one colour from a 4-bit pattern with one 32-bit
// read-modify-write instead of a branch per pixel. The caller points far_a
// at the block drawn into.
#pragma once
#include "pc/pc.h"

// Byte masks of four pixels: bit 3 of the pattern is the leftmost pixel,
// the lowest byte of the little-endian word.
struct FourPixelMasks {
    u32 mask[16];
};
constexpr FourPixelMasks make_four_pixel_masks() {
    FourPixelMasks m{};
    for (u32 n = 0; n < 16; ++n)
        for (u32 j = 0; j < 4; ++j)
            if (n & (8 >> j)) m.mask[n] |= u32{0xFF} << (8 * j);
    return m;
}
inline constexpr FourPixelMasks four_pixel_masks = make_four_pixel_masks();

// Sets the pixels of `pattern` (bits 3..0, left to right) at `position` to
// the colour repeated in each byte of `colours`; clear bits keep their pixel.
inline void draw_four_pixels(u8 pattern, u32 colours, u16 position) {
    u32 mask = four_pixel_masks.mask[pattern & 0x0F];
    u32 pixels = pc::far_a.read32(position);
    pc::far_a.write32(position, (pixels & ~mask) | (colours & mask));
}

// A colour in all four bytes of a word.
inline u32 four_of(u8 colour) { return colour * u32{0x01010101}; }
