#include "host/common/png_writer.h"

#include <png.h>

#include "host/common/output_file.h"

namespace host {
namespace {

// The caller reports a failure in one line of its own; libpng says nothing.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// Writes the PNG of `height` rows of `row_bytes` each from `pixels`, its
// header and palette set by `describe`.
template <typename Describe>
bool write_png(const std::string& path, const uint8_t* pixels, size_t row_bytes, int height, Describe describe,
               std::string& error) {
    OutputFile file;
    if (!file.open(path, error)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file.check(error)) error = "cannot write " + path + ": PNG encoding failed";
        return false;
    }
    png_init_io(png, file.stream());
    describe(png, info);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * row_bytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file.commit(error);
}

}  // namespace

bool write_indexed_png(const std::string& path, const uint8_t* pixels, int width, int height,
                       const Dac& dac, std::string& error) {
    return write_png(path, pixels, size_t(width), height, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = {dac_to_8bit(dac[i][0]), dac_to_8bit(dac[i][1]), dac_to_8bit(dac[i][2])};
        png_set_PLTE(png, info, palette, 256);
    }, error);
}

bool write_rgb_png(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
    return write_png(path, rgb, size_t(width) * 3, height, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    }, error);
}

}  // namespace host
