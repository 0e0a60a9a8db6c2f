// Byte access to the Sound Blaster's DSP and mixer at sound_output.base_port.
// Every wait is a bounded poll counted in port reads; a timeout is not an
// error. dsp_write runs inside the sound interrupt too; the others run in
// the foreground only.
#pragma once
#include "pc/pc.h"

constexpr u16 dsp_byte_polls = 10000;
constexpr u16 dsp_reset_polls = 100;

// Sends a command or argument byte once the write buffer is free, or after
// dsp_byte_polls busy polls regardless.
void dsp_write(u8 value);
// A 16-bit argument as two dsp_write bytes, low byte first.
void dsp_write_word(u16 value);
// The next byte the DSP offers, or 0 when none came within dsp_byte_polls.
u8 dsp_read();
// Pulses the reset line; true when the DSP answered with AAh.
bool dsp_reset();
// Major version x 256 + minor version; 0 from a DSP that does not answer.
u16 dsp_version();
// One mixer register, through the index and data ports.
u8 mixer_read(u8 index);
void mixer_write(u8 index, u8 value);
