#include "sound/irq.h"

#include "pc/ports.h"
#include "pc/sound_output.h"

u8 irq_vector(u16 line) {
    if (line < pic::lines_per_controller) return static_cast<u8>(pic::master_vector_base + line);
    return static_cast<u8>(pic::slave_vector_base + line - pic::lines_per_controller);
}

void unmask_irq() {
    u16 line = sound_output.irq;
    u16 port = pic::master_mask;
    if (line >= pic::lines_per_controller) {
        port = pic::slave_mask;
        line = static_cast<u16>(line - pic::lines_per_controller);
    }
    u8 mask = pc::in8(port);
    pc::out8(port, mask & static_cast<u8>(~(1u << line)));
}
