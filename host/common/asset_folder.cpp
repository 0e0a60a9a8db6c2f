#include "host/common/asset_folder.h"

#include <algorithm>
#include <filesystem>

#include "assets/builtin_block.h"
#include "host/common/asset_block_reader.h"
#include "host/common/file_bytes.h"

namespace host {

const std::array<const char*, asset_block::asset_count> asset_file_names = {
    "font8x8.bin", "crawl.txt", "title.bin", "banner.bin", "signoff.txt", "tune.mod", "palette.bin"};

namespace {

std::array<AssetBytes, asset_block::asset_count> views_of(const AssetSet& assets) {
    std::array<AssetBytes, asset_block::asset_count> views{};
    for (size_t i = 0; i < assets.size(); ++i) views[i] = {assets[i].data(), u16(assets[i].size())};
    return views;
}

}  // namespace

AssetSet builtin_assets() { return unpack_asset_block(builtin_asset_block()); }

bool asset_is_optional(AssetId id) { return id == AssetId::palette; }

bool read_asset_files(const std::array<std::string, asset_block::asset_count>& paths, AssetSet& assets,
                      std::string& error) {
    for (size_t i = 0; i < paths.size(); ++i) {
        assets[i].clear();
        if (paths[i].empty() && asset_is_optional(AssetId(i))) continue;
        if (!read_file_bytes(paths[i], assets[i], error)) return false;
    }
    error = check_assets(assets);
    return error.empty();
}

bool read_asset_folder(const std::string& dir, AssetSet& assets, std::string& error) {
    std::array<std::string, asset_block::asset_count> paths;
    for (size_t i = 0; i < paths.size(); ++i) {
        paths[i] = dir + "/" + asset_file_names[i];
        std::error_code ignored;
        if (asset_is_optional(AssetId(i)) && !std::filesystem::exists(paths[i], ignored)) paths[i].clear();
    }
    if (!read_asset_files(paths, assets, error)) {
        error = "assets in " + dir + ": " + error;
        return false;
    }
    return true;
}

std::string check_assets(const AssetSet& assets) {
    auto size = [&](AssetId id) { return assets[size_t(id)].size(); };
    if (size(AssetId::font8x8) != font_format::bytes) return "the font must be 768 bytes (96 glyphs of 8 rows)";
    if (size(AssetId::title_glyphs) != title_format::builtin_bytes &&
        size(AssetId::title_glyphs) != title_format::one_per_letter_bytes)
        return "the title must be 336 bytes (seven glyphs) or 432 bytes (nine glyphs)";
    if (size(AssetId::banner_bitmap) != banner_format::bytes) return "the banner must be 192 bytes (256 x 6 pixels)";
    const std::vector<uint8_t>& palette = assets[size_t(AssetId::palette)];
    if (!palette.empty() && (palette.size() != palette_format::bytes ||
                             std::any_of(palette.begin(), palette.end(),
                                         [](uint8_t c) { return c > palette_format::largest_component; })))
        return "the palette must be 768 bytes of six-bit values (0 to 63), or absent";
    const uint32_t others = asset_block_size(assets) - uint32_t(size(AssetId::module));
    if (others > asset_block::largest_block)
        return "the assets other than the module take " + std::to_string(others) + " bytes; at most " +
               std::to_string(asset_block::largest_block) + " travel with the program";
    const std::string closing = check_closing_text(assets[size_t(AssetId::signoff_text)]);
    if (!closing.empty()) return "the closing text: " + closing;
    return "";
}

std::string check_closing_text(const std::vector<uint8_t>& text) {
    size_t line = 1, column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            column = 0;
            if (++line > closing_text_lines)
                return "more than " + std::to_string(closing_text_lines) + " lines; the screen shows " +
                       std::to_string(closing_text_lines);
        } else if (c < 0x20 || c == 0x7F) {  // code page 866 prints every byte from 80h
            return "line " + std::to_string(line) + ", column " + std::to_string(column + 1) + ": byte " +
                   std::to_string(c) + " is not a printable character";
        } else if (++column > closing_text_columns) {
            return "line " + std::to_string(line) + " is longer than " + std::to_string(closing_text_columns) +
                   " characters";
        }
    }
    return "";
}

uint32_t asset_block_size(const AssetSet& assets) {
    // Counted from the vectors, not through AssetBytes, whose sizes are 16 bits.
    uint32_t asset_bytes = 0;
    for (const std::vector<uint8_t>& a : assets) asset_bytes += uint32_t(a.size());
    return asset_block::size_with(asset_bytes);
}

std::vector<uint8_t> asset_block_of(const AssetSet& assets, uint32_t room) {
    room = std::min(room, asset_block::largest_block);
    std::array<AssetBytes, asset_block::asset_count> views = views_of(assets);
    const std::vector<uint8_t>& module = assets[size_t(AssetId::module)];
    const bool module_far = asset_block_size(assets) > room;
    if (module_far) views[size_t(AssetId::module)] = AssetBytes{module.data(), 0};
    const uint32_t size = asset_block::size_for(views.data());
    if (size > room) return {};
    std::vector<uint8_t> block(size);
    asset_block::write_block(views.data(), module_far ? uint32_t(module.size()) : 0, block.data());
    if (module_far) block.insert(block.end(), module.begin(), module.end());
    return block;
}

}  // namespace host
