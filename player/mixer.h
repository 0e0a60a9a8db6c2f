// The voice mixer as the sound output sees it. All of these run inside the
// sound interrupt, except alloc_mixer_buffers (foreground, during sound_init)
// and clear_voices (foreground, before the interrupt is installed).
#pragma once
#include "pc/pc.h"

// Clears `sounding` in all 32 voices.
void clear_voices();
// Allocates and builds clip_table, allocates mix_accumulator, primes both
// DMA halves with silence. Returns false when an allocation failed (its
// message printed); nothing is then built or primed through a missing block.
bool alloc_mixer_buffers();
void fill_half_silence();
void clear_accumulator();
void mix_all_voices();
void convert_to_output();
