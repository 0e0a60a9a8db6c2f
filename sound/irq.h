// The card's interrupt line on the 8259 pair. Foreground only.
#pragma once
#include "pc/pc.h"

// The vector of an interrupt line: 08h-0Fh for lines 0-7, 70h-77h for 8-15.
u8 irq_vector(u16 line);
// Clears the mask bit of sound_output.irq in the controller that owns it.
void unmask_irq();
