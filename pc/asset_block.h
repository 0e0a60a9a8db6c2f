// The program's assets as one block of bytes: a small table saying where
// each asset lies, then the assets themselves. The .COM carries the block
// after its code and data; the software PC hands the program the same
// block. Reading and writing it needs nothing beyond these few lines, so
// the program, the machines and the host tools all share them.
//
// Layout (numbers little-endian):
//   0  signature "VUMA"
//   4  u16: size of the block in bytes
//   6  u32: size of the far module in bytes, 0 when the module is in the block
//  10  one entry per AssetId: u16 offset from the block's start, u16 size
//  38  the assets, in AssetId order, each followed by one NUL byte (so the
//      texts can be printed as they stand)
//
// What each asset holds is in pc/asset_formats.h.
//
// A module too large to travel in the program's 64 KB segment lies outside
// it, as the far module: in memory from the segment right after the
// program's own 64 KB (PSP + 1000h, the rest of an .EXE's load image) on,
// and in a host's copy of the block right after the block's last byte. Its
// entry in the table is then empty.
#pragma once
#include "pc/types.h"

enum class AssetId : u8 { font8x8, crawl_text, title_glyphs, banner_bitmap, signoff_text, module, palette };

struct AssetBytes {
    const u8* bytes;
    u16 size;
};

namespace asset_block {

constexpr u8 signature[4] = {'V', 'U', 'M', 'A'};
constexpr u16 size_field = 4;
constexpr u16 far_module_field = 6;
constexpr u16 table_start = 10;
constexpr u16 entry_bytes = 4;
constexpr u16 asset_count = 7;
constexpr u16 header_bytes = table_start + asset_count * entry_bytes;
constexpr u32 largest_block = 0xFFFF;
// Where the far module starts: paragraphs from the program segment prefix.
constexpr u16 far_module_paragraph = 0x1000;

inline u16 read16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline u32 read32(const u8* p) { return read16(p) | u32(read16(p + 2)) << 16; }

inline void write16(u8* p, u16 value) {
    p[0] = static_cast<u8>(value);
    p[1] = static_cast<u8>(value >> 8);
}

inline u16 block_size(const u8* block) { return read16(block + size_field); }
inline u32 far_module_size(const u8* block) { return read32(block + far_module_field); }

// The asset `id` of a block that write_block made.
inline AssetBytes find(const u8* block, AssetId id) {
    const u8* entry = block + table_start + static_cast<u16>(id) * entry_bytes;
    return AssetBytes{block + read16(entry), read16(entry + 2)};
}

// Bytes a block takes whose assets hold `asset_bytes` bytes together: the
// header, then each asset and its NUL. More than largest_block means they
// cannot travel in one block.
constexpr u32 size_with(u32 asset_bytes) { return header_bytes + asset_bytes + asset_count; }

// Bytes a block of these assets (asset_count of them, in AssetId order) takes.
inline u32 size_for(const AssetBytes* assets) {
    u32 asset_bytes = 0;
    for (u16 i = 0; i < asset_count; ++i) asset_bytes += assets[i].size;
    return size_with(asset_bytes);
}

// Writes the block of `assets` into `out`, which has room for size_for
// bytes, saying that a far module of `far_module` bytes goes with it (its
// own entry in `assets` then empty); returns the block's size, or 0 (and
// writes nothing) when the assets pass largest_block.
inline u32 write_block(const AssetBytes* assets, u32 far_module, u8* out) {
    u32 size = size_for(assets);
    if (size > largest_block) return 0;
    for (u16 i = 0; i < 4; ++i) out[i] = signature[i];
    write16(out + size_field, static_cast<u16>(size));
    write16(out + far_module_field, static_cast<u16>(far_module));
    write16(out + far_module_field + 2, static_cast<u16>(far_module >> 16));
    u16 offset = header_bytes;
    for (u16 i = 0; i < asset_count; ++i) {
        u8* entry = out + table_start + i * entry_bytes;
        write16(entry, offset);
        write16(entry + 2, assets[i].size);
        for (u16 k = 0; k < assets[i].size; ++k) out[offset + k] = assets[i].bytes[k];
        out[offset + assets[i].size] = 0;
        offset = static_cast<u16>(offset + assets[i].size + 1);
    }
    return size;
}

}  // namespace asset_block
