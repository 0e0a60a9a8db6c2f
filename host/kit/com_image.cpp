#include "host/kit/com_image.h"

namespace kit {

namespace {
constexpr uint8_t short_jump = 0xEB;
constexpr size_t block_place_field = 2;
}  // namespace

uint32_t asset_room(const std::vector<uint8_t>& image) {
    if (image.size() < 4 || image[0] != short_jump) return 0;
    uint32_t place = image[block_place_field] | image[block_place_field + 1] << 8;
    if (place < load_offset + image.size() || place >= segment_bytes) return 0;
    return segment_bytes - place;
}

std::vector<uint8_t> compose_com(const std::vector<uint8_t>& image, const std::vector<uint8_t>& block,
                                 std::string& error) {
    uint32_t room = asset_room(image);
    if (room == 0) {
        error = "the program image is damaged (no asset block place at offset 2)";
        return {};
    }
    if (block.size() > room) {
        error = "the assets take " + std::to_string(block.size()) + " bytes; this program carries at most " +
                std::to_string(room);
        return {};
    }
    std::vector<uint8_t> com = image;
    com.insert(com.end(), block.begin(), block.end());
    return com;
}

}  // namespace kit
