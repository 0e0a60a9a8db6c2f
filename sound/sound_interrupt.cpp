// The card's interrupt service: one call per played half, one player tick
// per call. Runs with interrupts disabled on the interrupted code's stack;
// it calls no DOS or BIOS service and allocates nothing. The interrupt
// entry saves and restores every register and both far windows.
#include "pc/card_registers.h"
#include "pc/sound_output.h"
#include "player/interrupt_work.h"
#include "sound/dsp.h"
#include "sound/sound.h"

namespace {

// Both acknowledges are read whichever the card raised; the values are dropped.
void acknowledge_card() {
    pc::in8(static_cast<u16>(sound_output.base_port + sb::dsp_read_status));
    pc::in8(static_cast<u16>(sound_output.base_port + sb::dsp_ack_16bit));
}

// The DMA controller has already moved on to the other half: this block plays it.
void restart_single_cycle() {
    dsp_write(sb::cmd_single_cycle_8bit);
    dsp_write_word(static_cast<u16>(sound_output.dma_buffer_length / 2 - 1));
}

// KEPT: both controllers get the EOI, whichever owns the line.
void end_of_interrupt() {
    pc::out8(pic::master_command, pic::end_of_interrupt);
    pc::out8(pic::slave_command, pic::end_of_interrupt);
}

}  // namespace

void sound_interrupt() {
    sound_output.current_half ^= 1;
    acknowledge_card();
    if (sound_output.high_speed == 0) restart_single_cycle();
    end_of_interrupt();
    refill_half_and_tick();
}
