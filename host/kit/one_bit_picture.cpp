/*
 * Reduces a colour picture to one-bit artwork for the title and the banner. Each picture is
 * checked, its ink rule is chosen, every pixel becomes an amount of ink from 0 to 1, and area
 * averaging scales that to the target box before a threshold or dither decides each bit.
 * one_bit_bitmap packs the result as plain rows, while logo_tiles cuts it into the title's
 * separate glyphs. title_strip goes the other way and lays such glyphs out as they appear on the
 * screen.
 */
#include "host/kit/one_bit_picture.h"

#include <algorithm>
#include <cmath>

#include "pc/asset_formats.h"

namespace kit {

namespace {

constexpr int title_tiles = title_format::letters;
constexpr int tile_width = title_format::glyph_width;
constexpr int tile_height = title_format::glyph_rows;
constexpr int tile_bytes = title_format::glyph_bytes;
// Where the show draws the letters: from column 22, one every 32 columns.
constexpr int title_left = 22;
constexpr int tile_pitch = 32;
// The last tile adds only its own width, with no gap after it: 32 * 8 + 24.
constexpr int title_span = tile_pitch * (title_tiles - 1) + tile_width;  // 280 columns
constexpr int screen_width = 320;
constexpr int banner_width = banner_format::width;
constexpr int banner_height = banner_format::rows;

// The 4x4 ordered pattern: a grey of k/16 sets the k places numbered below k.
constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

enum class InkRule { opaque, light, dark };

const char* described(InkRule rule) {
    return rule == InkRule::opaque ? "opaque on transparent" : rule == InkRule::light ? "light on dark" : "dark on light";
}

// Reads red, green and blue from `p` and gives 0 for black to 1 for white, since the weights add
// up to 1. Alpha is left to the callers.
double luminance(const uint8_t* p) { return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0; }

// What counts as ink: the option, or the picture's border (its outermost
// pixels) being mostly transparent, light or dark.
InkRule ink_rule(const RgbaPicture& picture, Ink ink) {
    if (ink != Ink::from_border) return ink == Ink::light ? InkRule::light : InkRule::dark;
    double alpha = 0, light = 0;
    long count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Skips the inside, so only the outermost pixels vote and each corner counts once.
            if (y != 0 && y != picture.height - 1 && x != 0 && x != picture.width - 1) continue;
            const uint8_t* p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            alpha += p[3] / 255.0;
            light += p[3] / 255.0 * luminance(p);
            ++count;
        }
    if (alpha < 0.5 * double(count)) return InkRule::opaque;
    // The light is compared with the border's total alpha, not its pixel count, so transparent
    // pixels do not pass for dark ones. A solid white border of 100 pixels gives 100 against 50,
    // hence dark ink; a tie also means dark ink.
    return light >= 0.5 * alpha ? InkRule::dark : InkRule::light;
}

// Alpha multiplies every rule, so a fully transparent pixel has no ink even when dark is what
// counts.
std::vector<float> ink_of(const RgbaPicture& picture, InkRule rule) {
    std::vector<float> ink(size_t(picture.width) * size_t(picture.height));
    for (size_t i = 0; i < ink.size(); ++i) {
        const uint8_t* p = &picture.rgba[i * 4];
        double alpha = p[3] / 255.0;
        ink[i] = float(rule == InkRule::opaque ? alpha
                       : rule == InkRule::light ? alpha * luminance(p)
                                                : alpha * (1.0 - luminance(p)));
    }
    return ink;
}

struct Share {
    int source;
    double weight;
};

// For each of `box` target pixels along one axis, the source pixels it
// covers and their shares of it, the picture being `size` pixels scaled by
// `scale` from `offset` on.
std::vector<std::vector<Share>> shares(int box, int size, double scale, int offset) {
    std::vector<std::vector<Share>> out(static_cast<size_t>(box));
    for (int t = 0; t < box; ++t) {
        // The target pixel's edges in source coordinates. At scale 0.5 and offset 0, pixel 1
        // covers 2 to 4, so sources 2 and 3 weigh 0.5 each; at scale 2, pixel 3 covers 1.5 to 2
        // and takes source 1 with weight 1.
        double from = (t - offset) / scale, to = (t + 1 - offset) / scale;
        // A target pixel in the margin gets no shares and so stays without ink; one partly over
        // the picture's edge gets weights that add up to less than 1.
        for (int s = std::max(0, int(std::floor(from))); s < size && s < to; ++s) {
            double overlap = std::min(to, double(s + 1)) - std::max(from, double(s));
            if (overlap > 0) out[size_t(t)].push_back({s, overlap * scale});
        }
    }
    return out;
}

// Returns an empty string for a usable picture. It has to come before any other step, because the
// scale divides by the sides and the pixel loops index `rgba` without checks of their own.
std::string check_picture(const RgbaPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return "the picture is empty";
    if (picture.width > largest_picture_side || picture.height > largest_picture_side ||
        long(picture.width) * picture.height > largest_picture_pixels)
        return "the picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
               " pixels; at most " + std::to_string(largest_picture_side) + " a side and " +
               std::to_string(largest_picture_pixels) + " in all";
    if (picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return "the picture's pixels are not width x height x 4 bytes";
    return "";
}

// The picture fitted into `width` x `height` and centred on whole pixels,
// one truth value a pixel, row after row; false with `error` as
// one_bit_bitmap.
bool set_pixels(const RgbaPicture& picture, int width, int height, const PictureOptions& options,
                std::vector<bool>& set, std::string& error, InkRule& rule) {
    error = check_picture(picture);
    if (!error.empty()) return false;
    rule = ink_rule(picture, options.ink);
    const std::vector<float> ink = ink_of(picture, rule);
    // The smaller ratio keeps the proportions and fits the whole picture in. A 64 x 32 picture in
    // a 216 x 16 box gets scale 0.5, becomes 32 x 16 and starts at column 92.
    double scale = std::min(double(width) / picture.width, double(height) / picture.height);
    int left = int(std::floor((width - picture.width * scale) / 2));
    int top = int(std::floor((height - picture.height * scale) / 2));
    const auto columns = shares(width, picture.width, scale, left);
    const auto rows = shares(height, picture.height, scale, top);
    set.assign(size_t(width) * size_t(height), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double value = 0;
            for (const Share& r : rows[size_t(y)])
                for (const Share& c : columns[size_t(x)])
                    value += r.weight * c.weight * ink[size_t(r.source) * size_t(picture.width) + size_t(c.source)];
            // With dither, a value of 0.25 gives 4, which passes only the places numbered 0 to 3,
            // a quarter of them. The added half leaves no ink at all unset and full ink set
            // everywhere.
            bool on = options.dither ? value * 16 > bayer[y % 4][x % 4] + 0.5 : value >= 0.5;
            set[size_t(y) * size_t(width) + size_t(x)] = on;
        }
    return true;
}

std::string nothing_left(int width, int height, InkRule rule) {
    return "nothing of the picture is left at " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels (its ink taken as " + described(rule) + ")";
}

// Bit 0 is the leftmost pixel. Bits are only ever added, so the callers clear the buffer first.
void set_bit(std::vector<uint8_t>& bytes, size_t byte, int bit) { bytes[byte] |= uint8_t(0x80 >> bit); }

}  // namespace

// `width` must be a multiple of 8, as a row is exactly width / 8 bytes with no padding. `bitmap`
// is left as it was on failure.
bool one_bit_bitmap(const RgbaPicture& picture, int width, int height, const PictureOptions& options,
                    std::vector<uint8_t>& bitmap, std::string& error) {
    std::vector<bool> set;
    InkRule rule;
    if (!set_pixels(picture, width, height, options, set, error, rule)) return false;
    if (std::find(set.begin(), set.end(), true) == set.end()) {
        error = nothing_left(width, height, rule);
        return false;
    }
    const size_t row_bytes = size_t(width) / 8;
    bitmap.assign(row_bytes * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (set[size_t(y) * size_t(width) + size_t(x)]) set_bit(bitmap, size_t(y) * row_bytes + size_t(x) / 8, x % 8);
    return true;
}

bool logo_tiles(const RgbaPicture& picture, const PictureOptions& options, std::vector<uint8_t>& glyphs,
                std::string& error) {
    const bool spread = options.fit == LogoFit::spread;
    const int width = spread ? title_tiles * tile_width : title_span;
    std::vector<bool> set;
    InkRule rule;
    if (!set_pixels(picture, width, tile_height, options, set, error, rule)) return false;
    glyphs.assign(size_t(title_tiles * tile_bytes), 0);
    // Tested on the tiles and not on `set`, because with span all the ink may lie in the gaps
    // between them.
    bool any = false;
    for (int j = 0; j < title_tiles; ++j)
        for (int r = 0; r < tile_height; ++r)
            for (int c = 0; c < tile_width; ++c) {
                // Tile 1 starts at column 24 when spread, but at 32 in a span, where columns 24 to
                // 31 are skipped as a gap.
                int x = (spread ? tile_width : tile_pitch) * j + c;
                if (!set[size_t(r) * size_t(width) + size_t(x)]) continue;
                // A tile row is 3 bytes, so row 2, column 9 of a tile is bit 1 of its byte 7.
                set_bit(glyphs, size_t(j * tile_bytes + r * tile_width / 8 + c / 8), c % 8);
                any = true;
            }
    if (!any) error = nothing_left(width, tile_height, rule);
    return any;
}

bool banner_picture(const RgbaPicture& picture, const PictureOptions& options, std::vector<uint8_t>& bitmap,
                    std::string& error) {
    return one_bit_bitmap(picture, banner_width, banner_height, options, bitmap, error);
}

// Gives one byte a pixel, 320 columns wide, with 0 wherever no letter draws. `glyphs` must hold
// all nine tiles, as logo_tiles and make_title produce them; the last one ends at column 301,
// inside the screen.
std::vector<uint8_t> title_strip(const std::vector<uint8_t>& glyphs, uint8_t colour) {
    std::vector<uint8_t> strip(size_t(screen_width * tile_height), 0);
    for (int j = 0; j < title_tiles; ++j)
        for (int r = 0; r < tile_height; ++r)
            for (int c = 0; c < tile_width; ++c)
                if (glyphs[size_t(j * tile_bytes + r * tile_width / 8 + c / 8)] & (0x80 >> (c % 8)))
                    strip[size_t(r * screen_width + title_left + tile_pitch * j + c)] = colour;
    return strip;
}

}  // namespace kit
