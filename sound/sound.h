// Sound Blaster output as the main sequence sees it: find the card, start
// the DMA double buffer with its interrupt service, stop it again.
// All of these run in the foreground, except sound_interrupt.
#pragma once
#include "pc/pc.h"

// Finds the card: the first of 210h..250h whose DSP answers a reset, then
// its interrupt line by a probe on lines 2, 3, 5 and 7. Sets base_port and
// irq; true only when both were found. The probe vectors and the master
// 8259 mask are left exactly as they were.
bool detect_card();

// Precondition: detect_card returned true. Chooses the output mode from the
// DSP version, allocates the DMA buffer and the mixer's buffers, hooks the
// card's vector, unmasks its line and starts the card playing silence.
// False, with the card idle and no vector or mask touched, when a buffer
// could not be allocated (its message printed): the run has no music.
bool sound_init();

// After a successful sound_init: halts the card as its mode needs and gives
// the vector back to its previous owner. The card's line stays unmasked and
// no buffer is freed.
void sound_stop();

// The card's interrupt: acknowledges card and controllers, restarts a
// single-cycle block, refills the half that has just finished and runs one
// player tick. Runs with interrupts disabled, never nested.
void sound_interrupt();
