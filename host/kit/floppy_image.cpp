/*
 * Builds a bootable FAT12 disk image in memory. make_floppy patches a copy of the layer with the
 * first file's name and the command tail, derives the disk's layout from the layer's size, then
 * writes the boot sector, the layer, one FAT, the root directory and the files into a zeroed
 * image, and last copies the FAT. A failed check sets the error and returns an empty image, so
 * callers can tell failure by emptiness.
 */
#include "host/kit/floppy_image.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {

constexpr uint32_t sector = 512;
constexpr uint32_t total_sectors = floppy_bytes / sector;
// 9 sectors hold 4608 bytes, or 3072 entries of 12 bits, enough for a cluster number for each of
// the 2880 sectors.
constexpr uint32_t sectors_per_fat = 9;
constexpr uint32_t root_entries = 224;
constexpr uint32_t root_sectors = root_entries * 32 / sector;
constexpr uint32_t track_sectors = 18;             // the boot sector reads the layer from the first track
// That is 6912 bytes, which take 14 sectors; with the boot sector the reserved area is then 15 of
// the first track's 18.
constexpr size_t layer_limit = 0x2000 - 0x500;     // the layer lies at 0500h, its bounce buffer at 2000h
constexpr char header_magic[] = "VUMDOS";
constexpr size_t header_offset = 3;                // after the layer's jump
// A length byte, up to 126 characters and the closing CR.
constexpr size_t tail_bytes = 128;
constexpr uint16_t dos_date = (1997 - 1980) << 9 | 1 << 5 | 1;  // fixed, so images are reproducible
constexpr uint16_t dos_time = 0;
constexpr uint8_t attribute_volume = 0x08, attribute_archive = 0x20;

// Low byte first, as FAT structures and the PC store numbers; the caller makes sure that the bytes
// exist.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    put16(out, at, v);
    put16(out, at + 2, v >> 16);
}

// Makes the 11-byte form of a directory entry: base and extension padded with spaces, without the
// dot, in capitals. "a.b" becomes "A", seven spaces, "B", two spaces. A second dot lands in the
// extension and is refused.
bool dos_name(const std::string& name, std::string& entry, std::string& error) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) {
        error = "not an 8.3 name: " + name;
        return false;
    }
    entry = base + std::string(8 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
    for (char& c : entry) c = char(std::toupper(uint8_t(c)));
    return true;
}

// The layer with its header naming the program and holding the tail.
bool patch_layer(std::vector<uint8_t>& layer, const std::string& program, const std::string& tail,
                 std::string& error) {
    // Without the terminating zero of the string, which is not part of the header.
    const size_t magic = sizeof header_magic - 1;
    if (layer.size() > layer_limit) {
        error = "the layer has " + std::to_string(layer.size()) + " bytes, more than " + std::to_string(layer_limit);
        return false;
    }
    // The header needs 3 + 6 + 11 + 128 = 148 bytes. The size is tested first so that the
    // comparison and the writes below stay inside the layer.
    if (layer.size() < header_offset + magic + 11 + tail_bytes ||
        std::memcmp(layer.data() + header_offset, header_magic, magic) != 0) {
        error = "the layer has no header";
        return false;
    }
    if (tail.size() > 126 || tail.find('\r') != std::string::npos) {
        error = "a command tail holds at most 126 bytes and no CR";
        return false;
    }
    std::string name;
    if (!dos_name(program, name, error)) return false;
    size_t at = header_offset + magic;
    std::copy(name.begin(), name.end(), layer.begin() + at);
    at += name.size();
    std::fill_n(layer.begin() + at, tail_bytes, 0);
    layer[at] = uint8_t(tail.size());
    std::copy(tail.begin(), tail.end(), layer.begin() + at + 1);
    // With the tail's length byte at offset 20, a tail of 126 characters puts the CR at 147, the
    // last byte of its field.
    layer[at + 1 + tail.size()] = '\r';
    return true;
}

// The name must already be in the 11-byte form of dos_name. Fields not written here keep the zeros
// of the fresh image.
void directory_entry(std::vector<uint8_t>& image, size_t at, const std::string& name, uint8_t attributes,
                     uint16_t cluster, uint32_t size) {
    std::copy(name.begin(), name.end(), image.begin() + at);
    image[at + 11] = attributes;
    put16(image, at + 22, dos_time);
    put16(image, at + 24, dos_date);
    put16(image, at + 26, cluster);
    put32(image, at + 28, size);
}

// FAT12 entry `index` of the FAT at `fat`.
void fat_entry(std::vector<uint8_t>& image, size_t fat, uint32_t index, uint16_t value) {
    // Two entries share three bytes. Entry 2 takes byte 3 and the low half of byte 4; entry 3
    // takes the high half of byte 4 and byte 5. The masks keep the neighbour's half.
    size_t at = fat + index * 3 / 2;
    if (index & 1) {
        image[at] = uint8_t((image[at] & 0x0F) | (value << 4));
        image[at + 1] = uint8_t(value >> 4);
    } else {
        image[at] = uint8_t(value);
        image[at + 1] = uint8_t((image[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    }
}

}  // namespace

std::vector<uint8_t> make_floppy(const FloppyParts& parts, std::string& error) {
    if (parts.files.empty()) {
        error = "no program for the floppy";
        return {};
    }
    std::vector<uint8_t> layer = parts.layer;
    if (!patch_layer(layer, parts.files[0].name, parts.tail, error)) return {};
    // The boot sector plus the layer rounded up to whole sectors: a layer of 3000 bytes takes 6,
    // so 7 are reserved.
    const uint32_t reserved = 1 + (uint32_t(layer.size()) + sector - 1) / sector;
    if (reserved > track_sectors) {
        error = "the layer does not fit in the first track";
        return {};
    }
    if (parts.boot_sector.size() != sector || parts.boot_sector[510] != 0x55 || parts.boot_sector[511] != 0xAA) {
        error = "not a boot sector";
        return {};
    }
    // The 1 is the volume label's entry, which leaves room for 223 files.
    if (parts.files.size() + 1 > root_entries) {
        error = "too many files for the root directory";
        return {};
    }
    // With 7 reserved sectors the data starts at 7 + 18 + 14 = 39, leaving 2841 clusters of one
    // sector each.
    const uint32_t data_start = reserved + 2 * sectors_per_fat + root_sectors;
    const uint32_t cluster_count = total_sectors - data_start;
    std::vector<uint8_t> image(floppy_bytes, 0);
    std::copy(parts.boot_sector.begin(), parts.boot_sector.end(), image.begin());
    // The reserved-sector count in the boot sector's parameter block, where a reader of the disk
    // looks to find the FAT. It must be written after the boot sector is copied in, or the copy
    // would overwrite it.
    put16(image, 14, reserved);
    std::copy(layer.begin(), layer.end(), image.begin() + sector);

    const size_t fat = reserved * sector;
    const size_t root = (reserved + 2 * sectors_per_fat) * sector;
    fat_entry(image, fat, 0, 0xFF0);  // media F0h
    fat_entry(image, fat, 1, 0xFFF);
    directory_entry(image, root, "VUMINTRO   ", attribute_volume, 0, 0);
    // FAT numbers data clusters from 2, hence the "- 2" wherever a cluster becomes a sector or a
    // count.
    uint32_t cluster = 2;
    for (size_t i = 0; i < parts.files.size(); ++i) {
        const FloppyFile& file = parts.files[i];
        std::string name;
        if (!dos_name(file.name, name, error)) return {};
        const uint32_t count = std::max<uint32_t>(1, uint32_t((file.bytes.size() + sector - 1) / sector));
        // `cluster - 2` clusters are in use already. The test on the size itself covers a file so
        // large that its count was cut to 32 bits.
        if (file.bytes.size() > floppy_bytes || cluster + count - 2 > cluster_count) {
            error = "the files do not fit on the disk";
            return {};
        }
        std::copy(file.bytes.begin(), file.bytes.end(), image.begin() + (data_start + cluster - 2) * sector);
        const bool empty = file.bytes.empty();
        // Entry 0 of the root is the label, so file i goes to entry i + 1. An empty file owns no
        // cluster, which FAT records as first cluster 0.
        directory_entry(image, root + (i + 1) * 32, name, attribute_archive, empty ? 0 : uint16_t(cluster),
                        uint32_t(file.bytes.size()));
        if (empty) continue;
        // A first file of 1200 bytes gets clusters 2, 3 and 4: entry 2 holds 3, entry 3 holds 4,
        // and entry 4 holds the end mark FFFh. The next file starts at 5.
        for (uint32_t c = cluster; c < cluster + count; ++c)
            fat_entry(image, fat, c, c + 1 < cluster + count ? uint16_t(c + 1) : 0xFFF);
        cluster += count;
    }
    // The second FAT is a copy of the first, so this waits until each chain has been written.
    std::copy_n(image.begin() + fat, sectors_per_fat * sector, image.begin() + fat + sectors_per_fat * sector);
    return image;
}

}  // namespace kit
