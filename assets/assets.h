// The built-in assets, made by the scripts in tools/ and embedded at build
// time. Each array carries one extra NUL after its bytes, so the texts can
// be printed as they stand.
#pragma once

extern const unsigned char asset_font8x8[];       // 768 bytes: codes 32..127, 8 rows each
extern const unsigned char asset_crawl_text[];    // 3188 bytes: 145 records of 22 bytes
extern const unsigned char asset_title_glyphs[];  // 336 bytes: 7 glyphs of 24x16
extern const unsigned char asset_banner_bitmap[]; // 192 bytes: 256x6
extern const unsigned char asset_signoff_text[];  // five CR LF separated lines
extern const unsigned char asset_builtin_module[];// 5970 bytes, 8 channels
extern const unsigned asset_font8x8_size;
extern const unsigned asset_crawl_text_size;
extern const unsigned asset_title_glyphs_size;
extern const unsigned asset_banner_bitmap_size;
extern const unsigned asset_signoff_text_size;
extern const unsigned asset_builtin_module_size;
