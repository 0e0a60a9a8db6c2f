// A PNG file as the RGBA pixels the kit's pictures take (libpng).
#pragma once
#include <string>

#include "host/kit/one_bit_picture.h"

namespace kit {

// The picture in the PNG file at `path`, any PNG colour type as 8-bit
// RGBA; false with `error` naming the file for one that cannot be read, is
// not a PNG, or is larger than the kit takes.
bool read_png_picture(const std::string& path, RgbaPicture& picture, std::string& error);

}  // namespace kit
