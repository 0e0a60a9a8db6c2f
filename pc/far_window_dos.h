// Far windows on real DOS: far_a is the FS register, far_b is GS.
//
// set() loads the segment register; every access is one instruction with
// an FS: or GS: prefix and 16-bit addressing through BX, SI or DI, so the
// address wraps inside the 64 KB segment as the 16-bit offset does and the
// offset needs no widening first. Accesses of more than one byte are
// unaligned-safe on a 386. The bulk moves are string instructions with
// 16-bit addressing (SI, DI, CX); they lend DS or ES to a window inside
// their asm block and give it back before it ends, since GCC's own string
// instructions rely on ES = DS everywhere else. The accesses are volatile, so they stay in program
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
        template <u16 displacement = 0>                                         \
        u8 read8(u16 offset) const {                                            \
            u8 value;                                                           \
            asm volatile("movb %%" reg ":%c2(%1), %0"                           \
                         : "=q"(value) : "bSD"(offset), "i"(displacement));     \
            return value;                                                       \
        }                                                                       \
        template <u16 displacement = 0>                                         \
        void write8(u16 offset, u8 value) {                                     \
            asm volatile("movb %0, %%" reg ":%c2(%1)"                           \
                         : : "qi"(value), "bSD"(offset), "i"(displacement));    \
        }                                                                       \
        template <u16 displacement = 0>                                         \
        u16 read8_pair(u16 first, u16 second) const {                           \
            u16 value;                                                          \
            asm volatile("movb %%" reg ":%c3(%1), %%al\n\t"                      \
                         "movb %%" reg ":%c3(%2), %%ah"                         \
                         : "=&a"(value)                                         \
                         : "b"(first), "S"(second), "i"(displacement));         \
            return value;                                                       \
        }                                                                       \
        template <u16 displacement = 0>                                         \
        u16 read16(u16 offset) const {                                          \
            u16 value;                                                          \
            asm volatile("movw %%" reg ":%c2(%1), %0"                           \
                         : "=r"(value) : "bSD"(offset), "i"(displacement));     \
            return value;                                                       \
        }                                                                       \
        template <u16 displacement = 0>                                         \
        void write16(u16 offset, u16 value) {                                   \
            asm volatile("movw %0, %%" reg ":%c2(%1)"                           \
                         : : "ri"(value), "bSD"(offset), "i"(displacement));    \
        }                                                                       \
        template <u16 displacement = 0>                                         \
        u32 read32(u16 offset) const {                                          \
            u32 value;                                                          \
            asm volatile("movl %%" reg ":%c2(%1), %0"                           \
                         : "=r"(value) : "bSD"(offset), "i"(displacement));     \
            return value;                                                       \
        }                                                                       \
        template <u16 displacement = 0>                                         \
        void write32(u16 offset, u32 value) {                                   \
            asm volatile("movl %0, %%" reg ":%c2(%1)"                           \
                         : : "ri"(value), "bSD"(offset), "i"(displacement));    \
        }                                                                       \
        void fill32(u16 offset, u32 value, u16 count) {                         \
            asm volatile("pushw %%es\n\tpushw %%" reg "\n\tpopw %%es\n\t"       \
                         "cld\n\trep stosl\n\tpopw %%es"                        \
                         : "+D"(offset), "+c"(count) : "a"(value) : "cc");       \
        }                                                                       \
        void fill8(u16 offset, u8 value, u16 count) {                           \
            asm volatile("pushw %%es\n\tpushw %%" reg "\n\tpopw %%es\n\t"       \
                         "cld\n\trep stosb\n\tpopw %%es"                        \
                         : "+D"(offset), "+c"(count) : "a"(value) : "cc");       \
        }                                                                       \
        void read_bytes(u16 offset, void* destination, u16 count) const {       \
            u16 bytes = count & 3;                                              \
            count = static_cast<u16>(count >> 2);                               \
            asm volatile("pushw %%ds\n\tpushw %%" reg "\n\tpopw %%ds\n\t"       \
                         "cld\n\trep movsl\n\tmovw %%dx, %%cx\n\trep movsb\n\t"  \
                         "popw %%ds"                                            \
                         : "+S"(offset), "+D"(destination), "+c"(count),        \
                           "+d"(bytes) : : "cc", "memory");                     \
        }                                                                       \
        void write_bytes(u16 offset, const void* source, u16 count) {           \
            u16 bytes = count & 3;                                              \
            count = static_cast<u16>(count >> 2);                               \
            asm volatile("pushw %%es\n\tpushw %%" reg "\n\tpopw %%es\n\t"       \
                         "cld\n\trep movsl\n\tmovw %%dx, %%cx\n\trep movsb\n\t"  \
                         "popw %%es"                                            \
                         : "+D"(offset), "+S"(source), "+c"(count),             \
                           "+d"(bytes) : : "cc", "memory");                     \
        }                                                                       \
    };

VUMINTRO_FAR_WINDOW(FarWindowFs, "fs")
VUMINTRO_FAR_WINDOW(FarWindowGs, "gs")
#undef VUMINTRO_FAR_WINDOW

// The windows hold no state of their own: the segment lives in FS and GS.
extern FarWindowFs far_a;
extern FarWindowGs far_b;

// A 386 loads a table entry in a few clocks and multiplies in 9 to 38.
constexpr bool look_ups_beat_multiplies() { return true; }
// And in less than the two compares and branches that clamp a value.
constexpr bool look_ups_beat_clamping() { return true; }
// A block is reached through FS or GS only, never as plain memory.
constexpr bool wide_loops() { return false; }

// DS and ES borrow FS and GS once for all the pieces: a piece is a copy
// and a fill, ES lent to the source for the fill between them, thirteen
// instructions, the destination kept in BP meanwhile.
template <u16 piece>
inline void far_move32(u16 from, u16 to, u16 count) {
    static_assert(piece != 0);
    u16 pieces = count / piece;
    if (pieces == 0) return;
    asm volatile("pushw %%bp\n\tpushw %%ds\n\tpushw %%es\n\t"
                 "pushw %%fs\n\tpopw %%ds\n\tpushw %%gs\n\tpopw %%es\n\tcld\n"
                 "1:\n\t"
                 "movw %[piece], %%cx\n\t"
                 "rep movsl\n\t"
                 "movw %%di, %%bp\n\t"
                 "pushw %%es\n\tpushw %%ds\n\tpopw %%es\n\t"
                 "leaw -%c[piece_bytes](%%si), %%di\n\t"
                 "movw %[piece], %%cx\n\t"
                 "rep stosl\n\t"
                 "movw %%bp, %%di\n\t"
                 "popw %%es\n\t"
                 "decw %%bx\n\t"
                 "jnz 1b\n\t"
                 "popw %%es\n\tpopw %%ds\n\tpopw %%bp"
                 : "+S"(from), "+D"(to), "+b"(pieces)
                 : "a"(u32{0}), [piece] "i"(piece), [piece_bytes] "i"(4 * piece)
                 : "ecx", "cc");
}

// ES borrows FS and DS borrows GS once for all the rows, not once a row:
// nine instructions a run, the entry loaded by lodsl, the loop ended by
// the zero value that the shift leaves in the flags (rep stosb keeps
// them), five more a row. The table's entries are reached with a scaled
// 32-bit index, which a 386 takes in real mode while the sum stays inside
// the segment (table + 2 x 255 does: the caller's tables lie below
// 65536 - 512). The rows' entries are read through BP, with DS named.
// The loop takes an entry's first index from AL, its end from AH and its
// value from bits 16-23 of EAX.
static_assert(fill_run_entry(0x11, 0x22, 0x33) == 0x332211u && fill_runs_end == 0);
static_assert(fill_row_entry(0x1122, 0x3344) == 0x33441122u);
inline void far_fill_rows(u16 rows) {
    asm volatile("pushw %%bp\n\tpushw %%ds\n\tpushw %%es\n\t"
                 "pushw %%fs\n\tpopw %%es\n\tpushw %%gs\n\tpopw %%ds\n\t"
                 "movw %%bx, %%bp\n\tcld\n\t"
                 "jmp 3f\n"
                 "2:\n\t"
                 "rep stosb\n"
                 "1:\n\t"
                 "lodsl\n\t"  // fill_run_entry(first, end, value)
                 "movzbl %%al, %%ebx\n\t"
                 "movw (%%edx,%%ebx,2), %%di\n\t"
                 "movzbl %%ah, %%ebx\n\t"
                 "movw (%%edx,%%ebx,2), %%cx\n\t"
                 "subw %%di, %%cx\n\t"
                 "shrl $16, %%eax\n\t"
                 "jnz 2b\n"
                 "3:\n\t"
                 "movw %%ds:(%%bp), %%si\n\t"  // fill_row_entry(list, table)
                 "movzwl %%ds:2(%%bp), %%edx\n\t"
                 "addw $4, %%bp\n\t"
                 "cmpw %[rows_end], %%si\n\t"
                 "jne 1b\n\t"
                 "popw %%es\n\tpopw %%ds\n\tpopw %%bp"
                 : "+b"(rows)
                 : [rows_end] "i"(fill_rows_end)
                 : "eax", "ecx", "edx", "esi", "edi", "cc");
}

}  // namespace pc
