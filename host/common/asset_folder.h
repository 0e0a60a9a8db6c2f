// The program's assets on the host: read from a kit's assets/ folder
// (or from single files), checked so that the program can read them
// without running past their ends, and packed into the asset block
// (pc/asset_block.h) that a .COM carries and a software PC hands over.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/asset_block.h"
#include "pc/asset_formats.h"

namespace host {

using AssetSet = std::array<std::vector<uint8_t>, asset_block::asset_count>;

// The closing text fits the 80x25 text screen without wrapping or scrolling.
constexpr size_t closing_text_lines = 25;
constexpr size_t closing_text_columns = 79;

// The built-in intro's assets.
AssetSet builtin_assets();

// Reads the asset files at `paths` (in AssetId order; "" for an optional
// asset left out, pc/asset_formats.h's asset_rules) and checks them; false
// with `error` saying which file and what is wrong.
bool read_asset_files(const std::array<std::string, asset_block::asset_count>& paths, AssetSet& assets,
                      std::string& error);
// The same for the files of a kit's assets/ folder `dir`, where an
// optional asset's file may be missing.
bool read_asset_folder(const std::string& dir, AssetSet& assets, std::string& error);

// "" when the program can show these assets; otherwise what is wrong.
// Each keeps its rule in asset_rules (pc/asset_formats.h), the assets but
// the module travel in one block, and the closing text fits the screen and
// holds only printable characters and CR LF (it reaches the user's
// terminal). The tune is the player's to judge (host/common/module_check.h).
std::string check_assets(const AssetSet& assets);

// "" when `text` is a closing text the screen shows as it is: at most
// closing_text_lines lines of closing_text_columns printable characters
// (code page 866: no control codes), CR LF between them; otherwise what
// is wrong.
std::string check_closing_text(const std::vector<uint8_t>& text);

// Bytes the asset block of `assets` takes with the module in it.
uint32_t asset_block_size(const AssetSet& assets);
// The asset block of `assets` for a program that has `room` bytes for it in
// its segment: with the module in it when everything fits, otherwise with
// the module as the far module right after the block's last byte. Empty
// when even the other assets pass `room`.
std::vector<uint8_t> asset_block_of(const AssetSet& assets, uint32_t room = asset_block::largest_block);

}  // namespace host
