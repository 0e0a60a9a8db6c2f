// The intro's DOS program as a file: VUMINTRO.COM when its assets fit the
// program's 64 KB segment beside code, data and stacks, otherwise
// VUMINTRO.EXE. The .EXE's load image is the .COM's segment first (loaded
// with CS = DS = SS = the PSP and IP = 100h, so the code runs as in the
// .COM) and the far module after it, from the next segment on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/asset_folder.h"

namespace kit {

struct ProgramFile {
    std::string name;  // "VUMINTRO.COM" or "VUMINTRO.EXE"
    std::vector<uint8_t> bytes;
};

// The MZ header's fields that the kit writes (all others are 0).
namespace mz {
constexpr size_t header_bytes = 32;
constexpr uint16_t header_paragraphs = header_bytes / 16;
constexpr uint16_t page_bytes = 512;
constexpr uint16_t psp_relative_segment = 0xFFF0;  // the load image starts 10h paragraphs after the PSP
constexpr uint16_t initial_sp = 0xFFFE;
constexpr uint16_t initial_ip = 0x100;
constexpr uint16_t most_memory = 0xFFFF;
constexpr uint32_t segment_image_bytes = 0xFF00;  // the 64 KB segment after the PSP's 256 bytes
}  // namespace mz

// The .EXE of a .COM (`com`: image and asset block) and the far module
// that goes with its asset block.
std::vector<uint8_t> compose_exe(const std::vector<uint8_t>& com, const std::vector<uint8_t>& far_module);

// The program of the released `image` with `assets`; false with `error`
// when the assets other than the module do not fit the segment.
bool compose_program(const std::vector<uint8_t>& image, const host::AssetSet& assets, ProgramFile& program,
                     std::string& error);

}  // namespace kit
