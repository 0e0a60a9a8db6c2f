// The seam on real DOS: ports, the interrupt flag, and the DOS and BIOS
// services as software interrupts. For a .COM program CS = DS = ES = SS =
// the program segment prefix; a call that needs another DS or ES (a far
// buffer, a vector) switches it inside its asm block and puts it back.
#include "pc/pc.h"

#if defined(VUMINTRO_FRAME_COUNT)
#include "dos/frame_count.h"
#endif

namespace pc {

FarWindowFs far_a;
FarWindowGs far_b;

void disable_interrupts() { asm volatile("cli" : : : "memory"); }
void enable_interrupts() { asm volatile("sti" : : : "memory"); }

namespace {

// Interrupt 21h with AX, BX, CX and DX as given; AX and the carry back.
DosResult dos_call(u16 ax, u16 bx, u16 cx, u16 dx) {
    DosResult r;
    asm volatile("int $0x21"
                 : "=a"(r.ax), "=@ccc"(r.carry), "+b"(bx), "+c"(cx), "+d"(dx)
                 : "a"(ax)
                 : "memory", "cc");
    return r;
}

// As dos_call, with DS = segment for the duration of the call.
DosResult dos_call_ds(u16 ax, u16 bx, u16 cx, u16 dx, u16 segment) {
    DosResult r;
    asm volatile("pushw %%ds\n\t"
                 "movw %w[seg], %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "=a"(r.ax), "=@ccc"(r.carry), "+b"(bx), "+c"(cx), "+d"(dx)
                 : "a"(ax), [seg] "S"(segment)
                 : "memory", "cc");
    return r;
}

u16 near_offset(const void* p) { return static_cast<u16>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

DosResult dos_create_file(const char* name, u16 attributes) {
    return dos_call(0x3C00, 0, attributes, near_offset(name));
}

DosResult dos_open_file(const char* name, u8 access_mode) {
    return dos_call(static_cast<u16>(0x3D00 | access_mode), 0, 0, near_offset(name));
}

DosResult dos_close_file(u16 handle) { return dos_call(0x3E00, handle, 0, 0); }

DosResult dos_read_file(u16 handle, void* buffer, u16 count) {
    return dos_call(0x3F00, handle, count, near_offset(buffer));
}

DosResult dos_read_file_far(u16 handle, FarAddress buffer, u16 count) {
    return dos_call_ds(0x3F00, handle, count, buffer.offset, buffer.segment);
}

DosResult dos_write_file(u16 handle, const void* buffer, u16 count) {
    return dos_call(0x4000, handle, count, near_offset(buffer));
}

DosResult dos_write_file_far(u16 handle, FarAddress buffer, u16 count) {
    return dos_call_ds(0x4000, handle, count, buffer.offset, buffer.segment);
}

DosResult dos_delete_file(const char* name) { return dos_call(0x4100, 0, 0, near_offset(name)); }

DosResult dos_create_unique_file(char* path, u16 attributes) {
    return dos_call(0x5A00, 0, attributes, near_offset(path));
}

DosResult dos_create_new_file(const char* name, u16 attributes) {
    return dos_call(0x5B00, 0, attributes, near_offset(name));
}

DosSeekResult dos_seek_file(u16 handle, u32 offset, u8 origin) {
    u16 ax = static_cast<u16>(0x4200 | origin);
    u16 cx = static_cast<u16>(offset >> 16);
    u16 dx = static_cast<u16>(offset);
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(carry), "+c"(cx), "+d"(dx)
                 : "b"(handle)
                 : "memory", "cc");
    return DosSeekResult{(u32(dx) << 16) | ax, carry};
}

DosResult dos_allocate_memory(u16 paragraphs) { return dos_call(0x4800, paragraphs, 0, 0); }

DosResult dos_free_memory(u16 segment) {
    DosResult r;
    asm volatile("pushw %%es\n\t"
                 "movw %w[seg], %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "=a"(r.ax), "=@ccc"(r.carry)
                 : "a"(u16(0x4900)), [seg] "S"(segment)
                 : "memory", "cc");
    return r;
}

DosResult dos_resize_memory(u16 segment, u16 paragraphs) {
    DosResult r;
    asm volatile("pushw %%es\n\t"
                 "movw %w[seg], %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "=a"(r.ax), "=@ccc"(r.carry), "+b"(paragraphs)
                 : "a"(u16(0x4A00)), [seg] "S"(segment)
                 : "memory", "cc");
    return r;
}

FarAddress dos_get_vector(u8 number) {
    FarAddress vector;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %w1\n\t"
                 "popw %%es"
                 : "=b"(vector.offset), "=S"(vector.segment)
                 : "a"(static_cast<u16>(0x3500 | number))
                 : "memory", "cc");
    return vector;
}

void dos_set_vector(u8 number, FarAddress handler) {
    dos_call_ds(static_cast<u16>(0x2500 | number), 0, 0, handler.offset, handler.segment);
}

void dos_exit(u8 return_code) {
#if defined(VUMINTRO_FRAME_COUNT)
    frame_count::write_report();
#endif
    asm volatile("int $0x21" : : "a"(static_cast<u16>(0x4C00 | return_code)) : "memory");
    __builtin_unreachable();
}

u16 psp_segment() {
    u16 segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// The start-up code has moved the block the file carries to the end of the
// image (dos/crt0.S).
extern "C" const u8 __image_end[];
const u8* asset_block() { return __image_end; }

u16 program_paragraphs() {
    u32 end = near_offset(__image_end) + u32(asset_block::block_size(__image_end));
    return static_cast<u16>((end + 15) >> 4);
}

// BIOS services run with every 32-bit register saved: some video BIOSes
// use the high halves and BP without restoring them.
void bios_set_video_mode(u8 mode) {
    asm volatile("pushal\n\t"
                 "int $0x10\n\t"
                 "popal"
                 : : "a"(u16(mode)) : "memory", "cc");
}

void bios_teletype(u8 character, u8 page, u8 colour) {
    asm volatile("pushal\n\t"
                 "int $0x10\n\t"
                 "popal"
                 : : "a"(static_cast<u16>(0x0E00 | character)),
                     "b"(static_cast<u16>((page << 8) | colour))
                 : "memory", "cc");
}

bool bios_key_waiting() {
    bool none;
    asm volatile("movb $0x01, %%ah\n\t"
                 "int $0x16"
                 : "=@ccz"(none)
                 :
                 : "ax", "memory", "cc");
    return !none;
}

u16 bios_read_key() {
    u16 key;
    asm volatile("int $0x16" : "=a"(key) : "a"(u16(0x0000)) : "memory", "cc");
    return key;
}

}  // namespace pc
