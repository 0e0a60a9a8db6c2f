// Pictures of the user's own as the program's one-bit bitmaps: a logo as
// the title's nine 24x16 tiles, a banner picture as the 256x6 banner.
//
// A picture is fitted into the bitmap's box (scaled to its width or its
// height, whichever comes first, and centred), each pixel of the box taking
// the share of "ink" of the picture's pixels it covers. Ink is light on a
// dark ground or dark on a light one; by default the picture's border
// tells which (a border mostly transparent: the opaque pixels are the ink).
// A pixel is set where its ink reaches half, or, dithered, where it passes
// the pixel's place in a 4x4 ordered pattern, so greys become patterns.
// Pixels count as the show's: a picture already at the box's size maps one
// to one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, red, green, blue, alpha a pixel
};

enum class Ink { from_border, light, dark };

// How the title's 8-pixel gaps between its tiles meet the logo: `spread`
// fits it to the tiles' 9 x 24 columns and parts it at the gaps, nothing
// lost; `span` fits it to the title's 280 columns and leaves out what falls
// in the gaps.
enum class LogoFit { spread, span };

struct PictureOptions {
    Ink ink = Ink::from_border;
    bool dither = false;
    LogoFit fit = LogoFit::spread;
};

constexpr int largest_picture_side = 4096;
constexpr long largest_picture_pixels = 4L << 20;

// The `width` x `height` one-bit bitmap of `picture` (rows of width / 8
// bytes, bit 7 leftmost); false with `error` for a picture that is empty,
// too large, or leaves no pixel set.
bool one_bit_bitmap(const RgbaPicture& picture, int width, int height, const PictureOptions& options,
                    std::vector<uint8_t>& bitmap, std::string& error);

// The title's nine 24x16 glyphs (432 bytes) of the logo `picture`.
bool logo_tiles(const RgbaPicture& picture, const PictureOptions& options, std::vector<uint8_t>& glyphs,
                std::string& error);

// The 256x6 banner (192 bytes) of `picture`.
bool banner_picture(const RgbaPicture& picture, const PictureOptions& options, std::vector<uint8_t>& bitmap,
                    std::string& error);

// The title's rows as the show places the nine glyphs (column 22 + 32j),
// 320x16 palette indices: 0 around them, `colour` where a bit is set.
std::vector<uint8_t> title_strip(const std::vector<uint8_t>& glyphs, uint8_t colour);

}  // namespace kit
