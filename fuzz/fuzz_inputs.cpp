// libFuzzer target: the other parsers of outside input, chosen by the first
// byte, each fed the rest. The kit's text, title, banner and closing text
// (what the kit makes of them must be what the hosts accept), the pictures
// it reads for a logo or a banner (a PNG file, then its one-bit forms), and
// the asset block of --assets and a page (a block that reads must pack and
// read again to the same assets). A refusal is an answer; a crash, a
// sanitizer's finding or a broken promise aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/asset_block_reader.h"
#include "host/kit/crawl_layout.h"
#include "host/kit/lettering.h"
#include "host/kit/one_bit_picture.h"
#include "host/kit/png_picture.h"
#include "host/kit/signoff.h"
#include "host/kit/transliterate.h"

namespace {

std::filesystem::path directory;  // the picture file's

void remove_directory() { std::filesystem::remove_all(directory); }

[[noreturn]] void broken(const char* promise) {
    std::fprintf(stderr, "fuzz_inputs: %s\n", promise);
    std::abort();
}

void crawl_text(const std::string& text) {
    std::vector<std::string> lines;
    kit::Fault fault;
    if (!kit::ascii_lines(text, lines, fault)) return;
    for (const std::string& line : lines)
        for (char c : line)
            if (c < 0x20 || c > 0x7E) broken("ascii_lines kept a character that is not printable ASCII");
    kit::crawl_records(kit::crawl_lines(lines));
}

// One line from a word, as the kit takes the title and the banner.
bool one_line(const std::string& word, std::string& line) {
    std::vector<std::string> lines;
    kit::Fault fault;
    if (!kit::ascii_lines(word, lines, fault) || lines.size() > 1) return false;
    line = lines.empty() ? "" : lines[0];
    return true;
}

void title(const std::string& word) {
    std::string line;
    std::vector<uint8_t> glyphs;
    kit::Fault fault;
    if (one_line(word, line)) kit::make_title(line, glyphs, fault);
}

void banner(const std::string& word) {
    std::string line;
    std::vector<uint8_t> bitmap;
    kit::Fault fault;
    if (one_line(word, line)) kit::make_banner(line, bitmap, fault);
}

void closing_text(const std::string& text) {
    std::vector<std::string> lines;
    std::vector<uint8_t> signoff;
    kit::Fault fault;
    if (!kit::ascii_lines(text, lines, fault) || !kit::make_signoff(lines, signoff, fault)) return;
    if (!host::check_closing_text(signoff).empty()) broken("the kit made a closing text the hosts refuse");
}

void outside_block(const std::vector<uint8_t>& block) {
    host::AssetSet assets, again;
    std::string error;
    if (!host::read_asset_block(block, assets, error)) return;
    if (!host::read_asset_block(host::asset_block_of(assets), again, error) || again != assets)
        broken("a block that reads does not read again as the same assets");
}

// A picture file as the kit reads it, then as a logo and as a banner.
void picture(const std::vector<uint8_t>& bytes) {
    const std::string path = (directory / "picture.png").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    kit::RgbaPicture rgba;
    std::string error;
    if (!kit::read_png_picture(path, rgba, error)) return;
    if (rgba.rgba.size() != size_t(rgba.width) * size_t(rgba.height) * 4) broken("a picture of the wrong size");
    std::vector<uint8_t> glyphs, bitmap;
    kit::logo_tiles(rgba, {}, glyphs, error);
    kit::banner_picture(rgba, {kit::Ink::light, true, kit::LogoFit::span}, bitmap, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vumfuzz-inputs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    directory = pattern;
    std::atexit(remove_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 7) {
        case 0: crawl_text(text); break;
        case 1: title(text); break;
        case 2: banner(text); break;
        case 3: closing_text(text); break;
        case 4: outside_block({data + 1, data + size}); break;
        case 5: picture({data + 1, data + size}); break;
        default: host::check_closing_text({data + 1, data + size}); break;
    }
    return 0;
}
