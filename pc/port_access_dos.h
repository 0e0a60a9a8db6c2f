// Port access on real DOS: inline, one instruction each, so that a poll
// of a status port costs a read and a test rather than a call. The
// benchmark build (VUMINTRO_FRAME_COUNT) sees every read of the keyboard
// controller's data port, which the frame loop makes once a frame.
#pragma once
#include "pc/ports.h"
#include "pc/types.h"

#if defined(VUMINTRO_FRAME_COUNT)
namespace frame_count {
u8 on_keyboard_read(u8 value);  // dos/frame_count.h
}
#endif

namespace pc {

inline u8 in8(u16 port) {
    u8 value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
#if defined(VUMINTRO_FRAME_COUNT)
    if (port == keyboard_controller::data) return frame_count::on_keyboard_read(value);
#endif
    return value;
}

inline void out8(u16 port, u8 value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

}  // namespace pc
