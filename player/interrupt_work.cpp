// Runs inside the sound interrupt.
#include "player/interrupt_work.h"

#include "player/interrupt_scratch.h"
#include "player/mixer.h"
#include "player/player.h"

InterruptScratch interrupt_scratch;

void refill_half_and_tick() {
    fill_half_silence();
    clear_accumulator();
    mix_all_voices();
    convert_to_output();
    player_tick();
}
