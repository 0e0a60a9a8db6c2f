/*
 * Decodes a PNG held in memory with libpng's simplified interface. The file's size, its signature
 * and the picture's dimensions are checked in that order, so pixel memory is allocated only for a
 * picture within the limits.
 */
#include "host/kit/png_picture.h"

#include <png.h>

#include <cstring>

#include "host/common/file_bytes.h"

namespace kit {

namespace {

constexpr size_t png_file_limit = size_t(32) << 20;
const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

bool read_png_picture(const std::string& path, RgbaPicture& picture, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!host::read_file_bytes(path, bytes, error, png_file_limit)) return false;
    // The length is compared first so that memcmp never reads past a short file.
    if (bytes.size() < sizeof png_signature || std::memcmp(bytes.data(), png_signature, sizeof png_signature) != 0) {
        error = path + " is not a PNG picture";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    bool read = png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) != 0;
    // Only the header has been read here. The sides are tested before the product, which keeps it
    // at 4096 x 4096 at most, within a long. 2048 x 2048 just passes; 4096 x 1025 does not.
    if (read && (image.width > unsigned(largest_picture_side) || image.height > unsigned(largest_picture_side) ||
                 long(image.width) * long(image.height) > largest_picture_pixels)) {
        error = path + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " pixels; at most " + std::to_string(largest_picture_side) + " a side and " +
                std::to_string(largest_picture_pixels) + " in all";
        png_image_free(&image);
        return false;
    }
    if (read) {
        // The format has to be set before PNG_IMAGE_SIZE, which computes from it: 3 x 2 pixels
        // take 24 bytes.
        image.format = PNG_FORMAT_RGBA;
        picture.width = int(image.width);
        picture.height = int(image.height);
        picture.rgba.assign(PNG_IMAGE_SIZE(image), 0);
        read = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
    }
    // Reached by a bad header or by failed decoding; in the second case `picture` has already been
    // resized.
    if (!read) {
        error = path + ": not a PNG picture libpng can read (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace kit
