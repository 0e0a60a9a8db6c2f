#include "host/common/asset_block_reader.h"

#include <algorithm>

namespace host {
namespace {

std::string table_error(const std::vector<uint8_t>& block) {
    if (block.size() < asset_block::header_bytes) return "shorter than its table";
    if (!std::equal(asset_block::signature, asset_block::signature + 4, block.begin()))
        return "no VUMA signature";
    const uint64_t near = asset_block::block_size(block.data());
    const uint64_t far = asset_block::far_module_size(block.data());
    if (near + far != block.size())
        return "its size fields say " + std::to_string(near) + " + " + std::to_string(far) + " bytes, not " +
               std::to_string(block.size());
    for (u16 i = 0; i < asset_block::asset_count; ++i) {
        const u8* entry = block.data() + asset_block::table_start + i * asset_block::entry_bytes;
        u32 offset = asset_block::read16(entry), size = asset_block::read16(entry + 2);
        // Each asset is followed by its NUL, which the program's texts rely on.
        if (offset < asset_block::header_bytes || offset + size + 1 > near || block[offset + size] != 0)
            return "asset " + std::to_string(i) + " does not lie inside the block with its closing NUL";
        if (far != 0 && AssetId(i) == AssetId::module && size != 0)
            return "a module both in the block and after it";
    }
    return "";
}

}  // namespace

AssetSet unpack_asset_block(const std::vector<uint8_t>& block) {
    AssetSet assets;
    for (size_t i = 0; i < assets.size(); ++i) {
        AssetBytes a = asset_block::find(block.data(), AssetId(i));
        assets[i].assign(a.bytes, a.bytes + a.size);
    }
    if (asset_block::far_module_size(block.data()) != 0)
        assets[size_t(AssetId::module)].assign(block.begin() + asset_block::block_size(block.data()), block.end());
    return assets;
}

bool read_asset_block(const std::vector<uint8_t>& block, AssetSet& assets, std::string& error) {
    error = table_error(block);
    if (!error.empty()) {
        error = "asset block: " + error;
        return false;
    }
    assets = unpack_asset_block(block);
    error = check_assets(assets);
    if (!error.empty()) error = "asset block: " + error;
    return error.empty();
}

}  // namespace host
