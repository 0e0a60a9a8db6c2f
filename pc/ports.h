// The PC's standard I/O ports, named once for the program and for the
// software PC's device models alike.
#pragma once
#include "pc/types.h"

// The 8259 interrupt controller pair.
namespace pic {
constexpr u16 master_command = 0x20;
constexpr u16 master_mask = 0x21;
constexpr u16 slave_command = 0xA0;
constexpr u16 slave_mask = 0xA1;
constexpr u8 end_of_interrupt = 0x20;  // non-specific EOI
constexpr u8 master_vector_base = 0x08;
constexpr u8 slave_vector_base = 0x70;
constexpr u16 lines_per_controller = 8;
}  // namespace pic

// The first 8237 DMA controller (channels 0-3).
namespace dma {

constexpr u16 single_mask = 0x0A;
constexpr u16 mode = 0x0B;
constexpr u16 clear_flip_flop = 0x0C;
constexpr u8 mask_set_bit = 0x04;  // single mask: bit 2 masks, bits 1-0 the channel

// Mode register bits.
constexpr u8 mode_channel_bits = 0x03;
constexpr u8 mode_transfer_bits = 0x0C;  // 00 verify, 01 write, 10 read (memory to device)
constexpr u8 mode_read_transfer = 0x08;
constexpr u8 mode_auto_init = 0x10;
constexpr u8 mode_decrement = 0x20;
constexpr u8 mode_single_auto_init_read = 0x58;  // single transfer, increment, auto-init, read

constexpr int first_controller_channels = 4;
// Channel n of the first controller: address port 2n, count port 2n + 1.
constexpr u16 address_port[first_controller_channels] = {0x00, 0x02, 0x04, 0x06};
constexpr u16 page_port[first_controller_channels] = {0x87, 0x83, 0x81, 0x82};

}  // namespace dma

// The keyboard controller.
namespace keyboard_controller {
constexpr u16 data = 0x60;    // the last scan code delivered
constexpr u16 status = 0x64;
constexpr u8 esc_make_code = 0x01;
}  // namespace keyboard_controller

// The VGA registers and memory of mode 13h.
namespace vga {
constexpr u16 dac_mask = 0x3C6;
constexpr u16 dac_read_index = 0x3C7;   // write: read index; read: DAC state
constexpr u16 dac_write_index = 0x3C8;  // index of the next entry written
constexpr u16 dac_data = 0x3C9;         // red, green, blue of that entry
constexpr u16 input_status_1 = 0x3DA;   // colour mode status register
constexpr u8 vertical_retrace_bit = 0x08;
constexpr u16 video_segment = 0xA000;
}  // namespace vga
