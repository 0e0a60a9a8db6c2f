// Far windows on real DOS: far_a is the FS register, far_b is GS.
//
// set() loads the segment register; every access is one instruction with
// an FS: or GS: prefix and a 32-bit address register that holds the 16-bit
// offset zero-extended, so the address never passes the 64 KB segment
// limit of real mode. Accesses of more than one byte are unaligned-safe on
// a 386. DS and ES are never touched here: GCC's own string instructions
// rely on ES = DS. The accesses are volatile, so they stay in program
// order among themselves; they never alias the program's own (near) data,
// so they need no memory clobber and do not stop the optimiser around them.
#pragma once
#include "pc/types.h"

namespace pc {

// One window class per segment register; the register name is pasted into
// the instructions, since each asm template names its prefix literally.
#define VUMINTRO_FAR_WINDOW(Name, reg)                                          \
    class Name {                                                                \
    public:                                                                     \
        void set(u16 segment) {                                                 \
            asm volatile("movw %0, %%" reg : : "rm"(segment));                 \
        }                                                                       \
        u8 read8(u16 offset) const {                                            \
            u8 value;                                                           \
            asm volatile("movb %%" reg ":(%1), %0"                              \
                         : "=q"(value) : "r"(u32(offset)));                    \
            return value;                                                       \
        }                                                                       \
        void write8(u16 offset, u8 value) {                                     \
            asm volatile("movb %0, %%" reg ":(%1)"                              \
                         : : "qi"(value), "r"(u32(offset)));                   \
        }                                                                       \
        u16 read16(u16 offset) const {                                          \
            u16 value;                                                          \
            asm volatile("movw %%" reg ":(%1), %0"                              \
                         : "=r"(value) : "r"(u32(offset)));                    \
            return value;                                                       \
        }                                                                       \
        void write16(u16 offset, u16 value) {                                   \
            asm volatile("movw %0, %%" reg ":(%1)"                              \
                         : : "ri"(value), "r"(u32(offset)));                   \
        }                                                                       \
        u32 read32(u16 offset) const {                                          \
            u32 value;                                                          \
            asm volatile("movl %%" reg ":(%1), %0"                              \
                         : "=r"(value) : "r"(u32(offset)));                    \
            return value;                                                       \
        }                                                                       \
        void write32(u16 offset, u32 value) {                                   \
            asm volatile("movl %0, %%" reg ":(%1)"                              \
                         : : "ri"(value), "r"(u32(offset)));                   \
        }                                                                       \
    };

VUMINTRO_FAR_WINDOW(FarWindowFs, "fs")
VUMINTRO_FAR_WINDOW(FarWindowGs, "gs")
#undef VUMINTRO_FAR_WINDOW

// The windows hold no state of their own: the segment lives in FS and GS.
extern FarWindowFs far_a;
extern FarWindowGs far_b;

}  // namespace pc
