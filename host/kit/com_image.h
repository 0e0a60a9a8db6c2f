// A .COM file of the intro: a released program image (its linked code and
// fixed data, loaded at 100h) followed by an asset block. The word at file
// offset 2 of the image says where the start-up code moves the block: past
// the zeroed data and the stacks. The block must end inside the program's
// 64 KB segment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

constexpr uint32_t segment_bytes = 0x10000;
constexpr uint32_t load_offset = 0x100;

// Bytes of asset block that `image` can carry, or 0 when `image` is not a
// program image of this build.
uint32_t asset_room(const std::vector<uint8_t>& image);

// The .COM of `image` with `block`, or empty with `error` when the block
// does not fit.
std::vector<uint8_t> compose_com(const std::vector<uint8_t>& image, const std::vector<uint8_t>& block,
                                 std::string& error);

}  // namespace kit
