// The one record of sound output state, shared by card detection, the
// output start, the interrupt service (sound/) and the mixer (player/).
// It lives here, below both, so that neither folder reaches into the other
// for it.
// Written in the foreground only before the card starts and at sound_stop;
// once the card runs, sound_interrupt is the only writer of current_half.
#pragma once
#include "pc/pc.h"

struct SoundOutput {
    u16 base_port = 0;      // the card's I/O base, 210h..250h
    u16 irq = 0;            // interrupt line 2, 3, 5 or 7; 0 = none
    u8 output_mode = 0;     // 1 mono single-cycle, 2 mono auto-init, 3 stereo high-speed
    u32 output_rate = 0;    // output bytes per second the mixer computes for
    u8 stereo = 0;          // bytes form two-byte stereo frames (mode 3)
    u8 high_speed = 0;      // 1 when output_rate >= 23000
    pc::FarAddress dma_buffer{0, 0};
    u16 dma_buffer_length = 0;  // both halves, a multiple of 8
    u8 current_half = 0;        // the half that has just finished and is refilled
    pc::FarAddress saved_vector{0, 0};
};

inline SoundOutput sound_output;

constexpr u16 ticks_per_second = 50;
constexpr u8 dma_channel = 1;
