// The buffer work and the tick that every card interrupt runs once the card
// and the controllers are answered. Runs inside the sound interrupt; every
// tool and test that plays a module calls this same routine.
#pragma once

// Refills the DMA half named by current_half with the next mixed output
// (silence, an empty accumulator, every voice, the clip table), then
// advances the player by one tick.
void refill_half_and_tick();
