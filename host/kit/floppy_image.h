// A bootable 1.44 MB FAT12 floppy: our boot sector, the resident DOS layer
// in the reserved sectors after it (the boot sector loads them from the
// first track), and files in the root directory, each in consecutive
// clusters. The first file is the program the layer runs; the layer's
// header names it and holds its command tail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct FloppyFile {
    std::string name;  // 8.3, any case
    std::vector<uint8_t> bytes;
};

struct FloppyParts {
    std::vector<uint8_t> boot_sector;
    std::vector<uint8_t> layer;
    std::vector<FloppyFile> files;  // the program first
    std::string tail{};             // the program's command tail
};

constexpr uint32_t floppy_bytes = 2880 * 512;

// The image of `parts`, or empty with `error` when a part does not fit or
// is not what it should be.
std::vector<uint8_t> make_floppy(const FloppyParts& parts, std::string& error);

}  // namespace kit
