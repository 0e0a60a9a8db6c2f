// Port numbers, register offsets and command bytes of the sound hardware:
// the Sound Blaster DSP and mixer, the 8237 DMA controller and the 8259
// interrupt controllers. The program and the device models of the software
// PC both take them from here, so each number is written once.
#pragma once
#include "pc/ports.h"
#include "pc/types.h"

namespace sb {

// Offsets from the card's base port.
constexpr u16 mixer_index = 0x04;
constexpr u16 mixer_data = 0x05;
constexpr u16 dsp_reset = 0x06;
constexpr u16 dsp_read_data = 0x0A;
constexpr u16 dsp_write = 0x0C;         // write: command/data; read: write-buffer status
constexpr u16 dsp_read_status = 0x0E;   // read-buffer status; acknowledges the 8-bit interrupt
constexpr u16 dsp_ack_16bit = 0x0F;     // acknowledges the 16-bit interrupt
constexpr u16 port_span = 0x10;         // ports a card occupies

constexpr u8 status_bit = 0x80;  // write busy / read data waiting
constexpr u8 reset_ready = 0xAA;

// DSP commands.
constexpr u8 cmd_single_cycle_8bit = 0x14;
constexpr u8 cmd_auto_init_8bit = 0x1C;
constexpr u8 cmd_time_constant = 0x40;
constexpr u8 cmd_block_size = 0x48;
constexpr u8 cmd_high_speed_auto_init_8bit = 0x90;
constexpr u8 cmd_mono_input = 0xA0;
constexpr u8 cmd_stereo_input = 0xA8;
constexpr u8 cmd_halt_8bit = 0xD0;
constexpr u8 cmd_speaker_on = 0xD1;
constexpr u8 cmd_speaker_off = 0xD3;
constexpr u8 cmd_exit_auto_init_8bit = 0xDA;
constexpr u8 cmd_version = 0xE1;
constexpr u8 cmd_raise_8bit_irq = 0xF2;

// Mixer registers.
constexpr u8 mixer_output_control = 0x0E;
constexpr u8 output_stereo_bit = 0x02;

}  // namespace sb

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

