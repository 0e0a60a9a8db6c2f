// The three output modes and the DSP commands that start and stop them.
// Foreground only: nothing here runs inside the sound interrupt.
#pragma once
#include "pc/pc.h"

enum OutputMode : u8 {
    mono_single_cycle = 1,  // DSP below 2.01: 14h per half, 22222 bytes/s
    mono_auto_init = 2,     // DSP 2.01 to 2.FF: 90h, 45454 bytes/s
    stereo_high_speed = 3,  // DSP 3.00 and up: 90h, 44100 bytes/s mixed
};

constexpr u32 high_speed_rate = 23000;  // from this rate on the card runs by itself

// Sets output_mode, output_rate, stereo and high_speed from dsp_version.
void select_output_mode();
// dma_buffer_length for output_rate: two halves of one tick each, every
// half a multiple of 4 bytes.
u16 dma_buffer_length_for(u32 output_rate);
// Sends 40h and the time constant for `rate` bytes per second.
void set_time_constant(u32 rate);
// D1h (on) or D3h (off).
void set_speaker(bool on);
// A0h, then clears the stereo bit of mixer register 0Eh.
void set_mono_output();
// A8h, then sets the stereo bit of mixer register 0Eh.
void set_stereo_output();
// Prints the mode's message and starts the card over the whole buffer, one
// block per half.
void start_output(u16 segment, u16 offset, u16 length);
// Speaker off, then halts the DSP as output_mode needs.
void stop_output();
