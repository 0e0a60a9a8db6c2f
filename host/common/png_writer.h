// PNG files of the show's pictures: 8-bit indexed, as a mode-13h screen
// holds them, or 8-bit RGB, for pictures scaled smoothly.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace host {

using Dac = std::array<std::array<uint8_t, 3>, 256>;  // 6-bit components

// A 6-bit DAC component as an 8-bit PNG component: (c << 2) | (c >> 4).
constexpr uint8_t dac_to_8bit(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

// Writes `pixels` (width*height palette indices) with the DAC's 256 entries
// as the palette: the whole file or, when it cannot be written, none of it
// (false, with `error` set).
bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height,
                       const Dac& dac, std::string& error);

// Writes `rgb` (width*height pixels of red, green, blue) in the same way.
bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);

}  // namespace host
