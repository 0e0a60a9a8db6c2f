// Renders the picture on the software PC and writes chosen frames as PNG,
// to look at what the effects show: `screen_snapshot DIR FRAME...`.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "screen/crawl.h"
#include "screen/screen.h"
#include "screen/starfield.h"
#include "screen/title.h"

namespace {

constexpr int scale = 2;

bool write_png(const std::string& path, const machine::Machine& pc) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, 320 * scale, 200 * scale, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(320 * scale * 3);
    std::span<const u8> screen = pc.screen();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320 * scale; ++x)
            for (int c = 0; c < 3; ++c) {
                int dac = pc.vga().dac(screen[y * 320 + x / scale], c);
                row[x * 3 + c] = static_cast<png_byte>(dac << 2 | dac >> 4);
            }
        for (int k = 0; k < scale; ++k) png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR FRAME...\n", argv[0]);
        return 2;
    }
    std::set<long> wanted;
    for (int i = 2; i < argc; ++i) wanted.insert(std::strtol(argv[i], nullptr, 10));
    machine::Machine pc;
    back_buffer = block_allocate(frame_bytes / 16);
    crawl_texture = block_allocate(frame_bytes / 16);
    load_palette();
    init_stars();
    build_crawl_table();
    clear_buffer(crawl_texture);
    clear_buffer(back_buffer);
    for (long frame = 1; frame <= *wanted.rbegin(); ++frame) {
        draw_stars();
        draw_crawl();
        draw_title_and_banner();
        present_frame();
        if (!wanted.count(frame)) continue;
        std::string path = std::string(argv[1]) + "/frame" + std::to_string(frame) + ".png";
        if (!write_png(path, pc)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
