// Register offsets and command bytes of the Sound Blaster: its DSP and its
// mixer. The program's card code and the software PC's card model both take
// them from here, so each number is written once. The 8237 and 8259 ports
// the card works with are the PC's own, in pc/ports.h.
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
