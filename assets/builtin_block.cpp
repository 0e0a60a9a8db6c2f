#include "assets/builtin_block.h"

#include "assets/assets.h"
#include "pc/asset_block.h"

std::vector<uint8_t> builtin_asset_block() {
    const AssetBytes assets[asset_block::asset_count] = {
        {asset_font8x8, u16(asset_font8x8_size)},
        {asset_crawl_text, u16(asset_crawl_text_size)},
        {asset_title_glyphs, u16(asset_title_glyphs_size)},
        {asset_banner_bitmap, u16(asset_banner_bitmap_size)},
        {asset_signoff_text, u16(asset_signoff_text_size)},
        {asset_builtin_module, u16(asset_builtin_module_size)},
        {nullptr, 0},  // no palette: the program's own colours
    };
    std::vector<uint8_t> block(asset_block::size_for(assets));
    asset_block::write_block(assets, 0, block.data());
    return block;
}
