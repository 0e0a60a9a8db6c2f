// The picture's frame buffers, palette, retrace wait and present.
// Runs in the foreground only; the sound interrupt touches none of this.
#pragma once
#include "frame/dos_services.h"
#include "pc/asset_formats.h"
#include "pc/pc.h"
#include "pc/ports.h"

constexpr u16 screen_width = 320;
constexpr u16 screen_height = 200;
constexpr u16 frame_bytes = 64000;  // one 320x200 picture, one byte a pixel
// The DOS block that holds one frame-size buffer, in 16-byte paragraphs.
constexpr u16 frame_buffer_paragraphs = frame_bytes / 16;
static_assert(frame_buffer_paragraphs * 16 == frame_bytes);

// The off-screen picture (screen layout, index 0 = background) and the
// block holding the crawl's texture ring. Allocated by the main sequence.
extern Block back_buffer;
extern Block crawl_texture;

constexpr u16 palette_entries = palette_format::entries;
// Entry i as red, green, blue; what load_palette last sent to the DAC.
extern u8 palette_image[palette_entries * 3];

// One colour set over the grey ramp: stored bytes, sent to the DAC as they
// are (a six-bit DAC shows only their low six bits).
struct PaletteOverride {
    u8 index;
    u8 red;
    u8 green;
    u8 blue;
};
constexpr int palette_override_count = 9;
extern const PaletteOverride palette_overrides[palette_override_count];

// The program's own colours into `image` (768 bytes): the grey ramp 0..63
// from white to black, the overrides, black from 72 up.
void build_palette(u8* image);

// Fills palette_image, with the palette asset when the program carries one
// and with build_palette otherwise, and sends all 256 entries to the DAC
// from index 0.
void load_palette();

// Sets the 64000 bytes of a frame-size block to 0, 32 bits at a time.
void clear_buffer(Block block);

// One read of input status 1: true while the vertical retrace is on.
inline bool in_vertical_retrace() {
    return (pc::in8(vga::input_status_1) & vga::vertical_retrace_bit) != 0;
}

// Returns at the start of the next vertical retrace, never inside one.
void wait_vertical_retrace();

// Copies back_buffer to the screen and zeroes it in the same pass, so the
// effects start every frame on a black background.
void present_frame();
