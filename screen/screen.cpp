#include "screen/screen.h"

#include "pc/pc.h"
#include "pc/ports.h"

Block back_buffer;
Block crawl_texture;
u8 palette_image[palette_entries * 3];

// Index 0 stays black so the cleared background is black; 64..71 are the
// crawl's line colours with their shading, 69 also the title's.
const PaletteOverride palette_overrides[palette_override_count] = {
    {0, 0, 0, 0},       {64, 0, 0, 0},       {65, 250, 250, 210},
    {66, 255, 0, 0},    {67, 248, 248, 96},  {68, 205, 133, 63},
    {69, 0, 255, 255},  {70, 150, 69, 20},   {71, 56, 71, 79},
};

namespace {
constexpr u8 grey_ramp_entries = 64;

// Present moves the picture in pieces of this many bytes. A string
// instruction longer than the time an emulator gives the processor per
// slice is run element by element there (DOSBox charges 16000 dwords 16000
// cycles at 8000 cycles a millisecond, and about one instruction when it
// fits); a piece costs about as much as one instruction everywhere.
constexpr u16 present_piece_bytes = 1000;
static_assert(frame_bytes % present_piece_bytes == 0 && present_piece_bytes % 4 == 0);
}  // namespace

void build_palette(u8* image) {
    for (u16 i = 0; i < palette_entries * 3; ++i) image[i] = 0;
    for (u8 i = 0; i < grey_ramp_entries; ++i) {
        u8 level = static_cast<u8>(grey_ramp_entries - 1 - i);
        image[i * 3] = level;
        image[i * 3 + 1] = level;
        image[i * 3 + 2] = level;
    }
    for (const PaletteOverride& o : palette_overrides) {
        image[o.index * 3] = o.red;
        image[o.index * 3 + 1] = o.green;
        image[o.index * 3 + 2] = o.blue;
    }
}

void load_palette() {
    AssetBytes own = pc::asset(AssetId::palette);
    if (own.size == palette_format::bytes) {
        for (u16 i = 0; i < palette_entries * 3; ++i) palette_image[i] = own.bytes[i];
    } else {
        build_palette(palette_image);
    }
    pc::out8(vga::dac_write_index, 0);
    for (u16 i = 0; i < palette_entries * 3; ++i) pc::out8(vga::dac_data, palette_image[i]);
}

void clear_buffer(Block block) {
    pc::far_a.set(block);
    for (u16 offset = 0; offset < frame_bytes; offset += 4) pc::far_a.write32(offset, 0);
}

void wait_vertical_retrace() {
    while (in_vertical_retrace()) {
    }
    while (!in_vertical_retrace()) {
    }
}

void present_frame() {
    pc::far_a.set(back_buffer);
    pc::far_b.set(vga::video_segment);
    pc::far_move32<present_piece_bytes / 4>(0, 0, frame_bytes / 4);  // the next frame starts from background
}
