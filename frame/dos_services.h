// The program's thin layer over the DOS and BIOS services, and its one
// fatal exit. Every operation is a single service call with the smallest
// translation of its result; none retries, logs or keeps state.
#pragma once
#include "pc/pc.h"

// A DOS memory block, named by its segment; 0 means no block.
using Block = u16;

// Handle value that no successful open ever returns: file_open gives it
// back on failure, so a caller can tell a failed open from a handle.
constexpr u16 invalid_handle = 0xFFFF;

// Allocates `paragraphs` 16-byte units; 0 when DOS refuses (never a partial block).
Block block_allocate(u16 paragraphs);
// Releases a block; 0 on success, otherwise the DOS error code.
u16 block_free(Block block);
// Resizes a block to `paragraphs`; 0 on success, otherwise the DOS error code.
u16 block_resize(Block block, u16 paragraphs);

// Creates (truncating) a file with normal attributes; 0 on failure.
u16 file_create(const char* name);

// The outcome of creating a file that must be new: the handle, 0 on
// failure; `name_taken` when the failure is that the name exists.
struct NewFile {
    u16 handle;
    bool name_taken;
};
// Creates a file with normal attributes unless its name exists.
NewFile file_create_new(const char* name);
// Creates a file with normal attributes under a name DOS makes up in the
// directory `path` (ending in a backslash, 13 bytes free after it), which
// then holds the file's whole name; the handle, 0 on failure.
u16 file_create_unique(char* path);
// Opens a file; the handle, or invalid_handle when the open failed.
u16 file_open(const char* name, u8 access_mode);
// Reads into the program's own data; bytes read, or the DOS error code.
u16 file_read(u16 handle, void* destination, u16 count);
// Reads into a memory block at the given offset; as file_read.
u16 file_read_far(u16 handle, Block block, u16 offset, u16 count);
// Writes from the program's own data; bytes written, 0 on failure.
u16 file_write(u16 handle, const void* source, u16 count);
// Writes from a memory block at the given offset; as file_write.
u16 file_write_far(u16 handle, Block block, u16 offset, u16 count);
// Moves the file position; the new position (failure is not reported).
u32 file_seek(u16 handle, u32 offset, u8 origin);
void file_close(u16 handle);
// Deletes a file; 0 on success, FFFFh on failure.
u16 file_delete(const char* name);

// Prints a NUL-terminated text at the cursor with the BIOS teletype service.
void print_string(const char* text);
// Prints "Не хватает памяти" and ends the process with return code 0.
[[noreturn]] void fatal_out_of_memory();
