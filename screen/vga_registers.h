// The VGA registers the picture code drives, named once.
#pragma once
#include "pc/types.h"

namespace vga {

constexpr u16 dac_write_index = 0x3C8;     // DAC: index of the next entry written
constexpr u16 dac_data = 0x3C9;            // DAC: red, green, blue of that entry
constexpr u16 input_status_1 = 0x3DA;      // colour mode status register
constexpr u8 vertical_retrace_bit = 0x08;  // input status 1: retrace active

constexpr u16 video_segment = 0xA000;  // mode 13h frame memory

}  // namespace vga
