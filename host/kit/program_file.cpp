/*
 * Builds the DOS program from image and assets. compose_program lays the assets out for the room
 * the image leaves, joins the near part to the image as a .COM, and returns that if nothing is
 * left over. Otherwise compose_exe puts an MZ header before it and the remaining bytes after it.
 */
#include "host/kit/program_file.h"

#include "host/kit/com_image.h"

namespace kit {

namespace {

// Low byte first, as MZ fields are stored; bits above 16 are dropped.
void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

}  // namespace

std::vector<uint8_t> compose_exe(const std::vector<uint8_t>& com, const std::vector<uint8_t>& far_module) {
    std::vector<uint8_t> exe(mz::header_bytes, 0);
    exe.insert(exe.end(), com.begin(), com.end());
    // Zeros fill the segment so that the far module starts exactly 1000h paragraphs after the PSP.
    // `com` must not exceed FF00h bytes, or this would cut it.
    exe.resize(mz::header_bytes + mz::segment_image_bytes, 0);
    exe.insert(exe.end(), far_module.begin(), far_module.end());
    const size_t size = exe.size();
    exe[0] = 'M';
    exe[1] = 'Z';
    // A 1000-byte far module makes 32 + 65280 + 1000 = 66312 bytes: 130 pages, 264 bytes in the
    // last. A remainder of 0 means a full last page.
    put16(exe, 0x02, size % mz::page_bytes);                          // bytes in the last page
    put16(exe, 0x04, (size + mz::page_bytes - 1) / mz::page_bytes);   // pages in the file
    put16(exe, 0x08, mz::header_paragraphs);
    put16(exe, 0x0C, mz::most_memory);                                // at most: all there is
    // Added to the load segment, this wraps round to the PSP: 1010h + FFF0h = 1000h in 16 bits.
    put16(exe, 0x0E, mz::psp_relative_segment);                       // SS
    put16(exe, 0x10, mz::initial_sp);
    put16(exe, 0x14, mz::initial_ip);
    put16(exe, 0x16, mz::psp_relative_segment);                       // CS
    put16(exe, 0x18, mz::header_bytes);                               // the (empty) relocation table
    return exe;
}

bool compose_program(const std::vector<uint8_t>& image, const host::AssetSet& assets, ProgramFile& program,
                     std::string& error) {
    const uint32_t room = asset_room(image);
    const std::vector<uint8_t> block = host::asset_block_of(assets, room);
    if (room == 0 || block.empty()) {
        host::AssetSet others = assets;
        // Emptied in a copy so that the size in the message leaves the module out.
        others[size_t(AssetId::module)].clear();
        error = room == 0 ? "the program image is damaged (no asset block place at offset 2)"
                          : "the assets other than the module take " + std::to_string(host::asset_block_size(others)) +
                                " bytes; this program carries at most " + std::to_string(room);
        return false;
    }
    // The block's own header tells how long its near part is; bytes beyond that are the far
    // module.
    const size_t near = asset_block::block_size(block.data());
    const std::vector<uint8_t> com = compose_com(image, {block.begin(), block.begin() + long(near)}, error);
    if (com.empty()) return false;
    if (near == block.size()) {
        program = ProgramFile{"VUMINTRO.COM", com};
    } else {
        program = ProgramFile{"VUMINTRO.EXE", compose_exe(com, {block.begin() + long(near), block.end()})};
    }
    return true;
}

}  // namespace kit
