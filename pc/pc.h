// The seam between the program and the PC it runs on.
//
// The program (frame/, screen/, sound/, player/) includes this header and
// never a device model, SDL or the C++ runtime. Two machines implement it:
// the software PC in machine/ and real DOS in dos/. Every operation is one
// port access, one flag change or one DOS/BIOS service call, named after
// the service it stands for.
#pragma once
#include "pc/asset_block.h"
#include "pc/types.h"
#if defined(VUMINTRO_DOS)
#include "pc/port_access_dos.h"  // in8 and out8, inline
#endif

namespace pc {

// A real-mode far address, laid out as in the interrupt vector table:
// offset word first, then segment word.
struct FarAddress {
    u16 offset;
    u16 segment;
};

// ---- I/O ports and the interrupt flag -------------------------------------

#if !defined(VUMINTRO_DOS)
u8 in8(u16 port);
void out8(u16 port, u8 value);
#endif

void disable_interrupts();  // cli
void enable_interrupts();   // sti

// ---- DOS, interrupt 21h ---------------------------------------------------
// Each call returns AX as the service leaves it and the carry flag.

struct DosResult {
    u16 ax;
    bool carry;
};

DosResult dos_create_file(const char* name, u16 attributes);   // 3Ch
DosResult dos_open_file(const char* name, u8 access_mode);      // 3Dh
DosResult dos_close_file(u16 handle);                           // 3Eh
// 3Fh into the program's own data (DS:DX) or into a memory block (segment:offset).
DosResult dos_read_file(u16 handle, void* buffer, u16 count);
DosResult dos_read_file_far(u16 handle, FarAddress buffer, u16 count);
// 40h from the program's own data (DS:DX) or from a memory block (segment:offset).
DosResult dos_write_file(u16 handle, const void* buffer, u16 count);
DosResult dos_write_file_far(u16 handle, FarAddress buffer, u16 count);
DosResult dos_delete_file(const char* name);                    // 41h
// 5Ah: a new file with a name DOS makes up. `path` names the directory and
// ends in a backslash; DOS appends the name, so 13 bytes after the path must be free.
DosResult dos_create_unique_file(char* path, u16 attributes);
DosResult dos_create_new_file(const char* name, u16 attributes);  // 5Bh: fails if it exists

struct DosSeekResult {
    u32 position;  // DX:AX
    bool carry;
};
DosSeekResult dos_seek_file(u16 handle, u32 offset, u8 origin);  // 42h

DosResult dos_allocate_memory(u16 paragraphs);  // 48h: AX = segment of the block
DosResult dos_free_memory(u16 segment);         // 49h
DosResult dos_resize_memory(u16 segment, u16 paragraphs);  // 4Ah

FarAddress dos_get_vector(u8 number);                  // 35h (ES:BX)
void dos_set_vector(u8 number, FarAddress handler);    // 25h (DS:DX)

[[noreturn]] void dos_exit(u8 return_code);            // 4Ch

// The program segment prefix of this process (command tail at offset 80h).
u16 psp_segment();

// The program's asset block (pc/asset_block.h), in the program's own data:
// on DOS the block the .COM carries, on the software PC the one its host
// gave the machine.
const u8* asset_block();
inline AssetBytes asset(AssetId id) { return ::asset_block::find(asset_block(), id); }

// Paragraphs the program's own block needs for its segment's code, data,
// stacks and asset block: what it keeps once the far module is written out.
u16 program_paragraphs();

// ---- BIOS -----------------------------------------------------------------

void bios_set_video_mode(u8 mode);                     // 10h, AH=00h
void bios_teletype(u8 character, u8 page, u8 colour);  // 10h, AH=0Eh
bool bios_key_waiting();                               // 16h, AH=01h (ZF clear)
u16 bios_read_key();                                   // 16h, AH=00h

// ---- Interrupt entries ----------------------------------------------------
// A handler is a plain function. interrupt_entry gives the far address that
// a vector must hold so that the interrupt runs it: with interrupts disabled,
// every register of the interrupted code (segment registers and both far
// windows included) saved and restored around it, on a stack of its own.
// At most max_interrupt_entries distinct handlers exist in one run.

using InterruptHandler = void (*)();
constexpr int max_interrupt_entries = 8;
FarAddress interrupt_entry(InterruptHandler handler);

}  // namespace pc

#include "pc/far.h"
