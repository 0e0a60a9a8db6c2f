// Starting and stopping the output: buffers, vector hook, line, card.
// Foreground only; the vector is hooked while the card is idle and the
// card is started last, so sound_interrupt cannot run half set up.
#include "sound/sound.h"

#include "pc/sound_output.h"
#include "player/mixer.h"
#include "sound/dma.h"
#include "sound/dsp.h"
#include "sound/irq.h"
#include "sound/output_mode.h"

namespace {
constexpr u16 paragraph_size = 16;
// "Не могу выделить память (5)" in code page 866.
const char dma_buffer_failed_text[] =
    "\x8D\xA5\x20\xAC\xAE\xA3\xE3\x20\xA2\xEB\xA4\xA5\xAB\xA8\xE2\xEC\x20"
    "\xAF\xA0\xAC\xEF\xE2\xEC\x20(5)";

// The DMA buffer, then the mixer's buffers; the DMA buffer is given back
// when the mixer's cannot be had, so the show keeps as much memory as it can.
bool allocate_buffers() {
    u16 length = sound_output.dma_buffer_length;
    Block buffer = allocate_dma_buffer(static_cast<u16>(length / paragraph_size + 1), length);
    if (buffer == 0) {
        print_string(dma_buffer_failed_text);
        return false;
    }
    sound_output.dma_buffer = pc::FarAddress{0, buffer};
    clear_voices();
    if (alloc_mixer_buffers()) return true;
    block_free(buffer);
    sound_output.dma_buffer = pc::FarAddress{0, 0};
    return false;
}

void hook_vector() {
    u8 vector = irq_vector(sound_output.irq);
    sound_output.saved_vector = pc::dos_get_vector(vector);
    pc::dos_set_vector(vector, pc::interrupt_entry(sound_interrupt));
}

}  // namespace

bool sound_init() {
    select_output_mode();
    sound_output.dma_buffer_length = dma_buffer_length_for(sound_output.output_rate);
    if (!allocate_buffers()) return false;
    dsp_reset();
    hook_vector();
    unmask_irq();
    start_output(sound_output.dma_buffer.segment, sound_output.dma_buffer.offset,
                 sound_output.dma_buffer_length);
    return true;
}

void sound_stop() {
    stop_output();
    pc::dos_set_vector(irq_vector(sound_output.irq), sound_output.saved_vector);
}
