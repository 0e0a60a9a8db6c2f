// An asset block (pc/asset_block.h) that comes from outside, such as one a
// web page carries: every entry is checked to lie inside the block before
// any asset is read, and the assets are checked as a kit's folder is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/asset_folder.h"

namespace host {

// The assets of a block whose table is known to be sound (the built-in one).
AssetSet unpack_asset_block(const std::vector<uint8_t>& block);

// Checks and unpacks `block` into `assets`; false with `error` saying what
// is wrong.
bool read_asset_block(const std::vector<uint8_t>& block, AssetSet& assets, std::string& error);

}  // namespace host
