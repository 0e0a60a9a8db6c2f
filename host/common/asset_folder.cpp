#include "host/common/asset_folder.h"

#include <algorithm>
#include <filesystem>

#include "assets/builtin_block.h"
#include "host/common/asset_block_reader.h"
#include "host/common/file_bytes.h"

namespace host {

namespace {

std::array<AssetBytes, asset_block::asset_count> views_of(const AssetSet& assets) {
    std::array<AssetBytes, asset_block::asset_count> views{};
    for (size_t i = 0; i < assets.size(); ++i) views[i] = {assets[i].data(), u16(assets[i].size())};
    return views;
}

bool keeps_rule(const asset_rules::Rule& rule, const std::vector<uint8_t>& bytes) {
    const u8 largest = rule.largest_byte;
    return asset_rules::size_allowed(rule, uint32_t(bytes.size())) &&
           std::all_of(bytes.begin(), bytes.end(), [largest](uint8_t b) { return b <= largest; });
}

}  // namespace

AssetSet builtin_assets() { return unpack_asset_block(builtin_asset_block()); }

bool read_asset_files(const std::array<std::string, asset_block::asset_count>& paths, AssetSet& assets,
                      std::string& error) {
    for (size_t i = 0; i < paths.size(); ++i) {
        assets[i].clear();
        if (paths[i].empty() && asset_rules::rules[i].optional) continue;
        if (!read_file_bytes(paths[i], assets[i], error)) return false;
    }
    error = check_assets(assets);
    return error.empty();
}

bool read_asset_folder(const std::string& dir, AssetSet& assets, std::string& error) {
    std::array<std::string, asset_block::asset_count> paths;
    for (size_t i = 0; i < paths.size(); ++i) {
        paths[i] = dir + "/" + asset_rules::rules[i].file;
        std::error_code ignored;
        if (asset_rules::rules[i].optional && !std::filesystem::exists(paths[i], ignored)) paths[i].clear();
    }
    if (!read_asset_files(paths, assets, error)) {
        error = "assets in " + dir + ": " + error;
        return false;
    }
    return true;
}

std::string check_assets(const AssetSet& assets) {
    for (const asset_rules::Rule& rule : asset_rules::rules)
        if (rule.refusal && !keeps_rule(rule, assets[size_t(rule.id)])) return rule.refusal;
    const uint32_t others = asset_block_size(assets) - uint32_t(assets[size_t(AssetId::module)].size());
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
