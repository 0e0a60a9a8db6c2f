// Slots of the interrupt entry stubs (interrupt_stubs.S): slot i's stub
// calls interrupt_handlers[i].
#include "pc/pc.h"

extern "C" {
pc::InterruptHandler interrupt_handlers[pc::max_interrupt_entries];
extern const u16 interrupt_stub_offsets[pc::max_interrupt_entries];
void interrupt_return();
}

namespace pc {

FarAddress interrupt_entry(InterruptHandler handler) {
    int slot = 0;
    while (slot < max_interrupt_entries && interrupt_handlers[slot] != nullptr &&
           interrupt_handlers[slot] != handler)
        ++slot;
    u16 offset;
    if (slot == max_interrupt_entries) {
        // Every slot is taken: a vector holding this address returns at once.
        offset = static_cast<u16>(reinterpret_cast<uintptr_t>(&interrupt_return));
    } else {
        interrupt_handlers[slot] = handler;
        offset = interrupt_stub_offsets[slot];
    }
    return FarAddress{offset, psp_segment()};
}

}  // namespace pc
