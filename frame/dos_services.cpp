#include "frame/dos_services.h"

namespace {
constexpr u16 normal_attributes = 0;
constexpr u16 error_file_exists = 0x50;
constexpr u8 teletype_page = 0;
constexpr u8 teletype_colour = 7;
// "Не хватает памяти" in code page 866.
const char out_of_memory_text[] =
    "\x8D\xA5\x20\xE5\xA2\xA0\xE2\xA0\xA5\xE2\x20\xAF\xA0\xAC\xEF\xE2\xA8";
}  // namespace

Block block_allocate(u16 paragraphs) {
    pc::DosResult r = pc::dos_allocate_memory(paragraphs);
    return r.carry ? 0 : r.ax;
}

u16 block_free(Block block) {
    pc::DosResult r = pc::dos_free_memory(block);
    return r.carry ? r.ax : 0;
}

u16 block_resize(Block block, u16 paragraphs) {
    pc::DosResult r = pc::dos_resize_memory(block, paragraphs);
    return r.carry ? r.ax : 0;
}

u16 file_create(const char* name) {
    pc::DosResult r = pc::dos_create_file(name, normal_attributes);
    return r.carry ? 0 : r.ax;
}

NewFile file_create_new(const char* name) {
    pc::DosResult r = pc::dos_create_new_file(name, normal_attributes);
    if (r.carry) return NewFile{0, r.ax == error_file_exists};
    return NewFile{r.ax, false};
}

u16 file_create_unique(char* path) {
    pc::DosResult r = pc::dos_create_unique_file(path, normal_attributes);
    return r.carry ? 0 : r.ax;
}

u16 file_open(const char* name, u8 access_mode) {
    pc::DosResult r = pc::dos_open_file(name, access_mode);
    return r.carry ? invalid_handle : r.ax;
}

u16 file_read(u16 handle, void* destination, u16 count) {
    return pc::dos_read_file(handle, destination, count).ax;
}

u16 file_read_far(u16 handle, Block block, u16 offset, u16 count) {
    return pc::dos_read_file_far(handle, pc::FarAddress{offset, block}, count).ax;
}

u16 file_write(u16 handle, const void* source, u16 count) {
    pc::DosResult r = pc::dos_write_file(handle, source, count);
    return r.carry ? 0 : r.ax;
}

u16 file_write_far(u16 handle, Block block, u16 offset, u16 count) {
    pc::DosResult r = pc::dos_write_file_far(handle, pc::FarAddress{offset, block}, count);
    return r.carry ? 0 : r.ax;
}

u32 file_seek(u16 handle, u32 offset, u8 origin) {
    return pc::dos_seek_file(handle, offset, origin).position;
}

void file_close(u16 handle) { pc::dos_close_file(handle); }

u16 file_delete(const char* name) {
    return pc::dos_delete_file(name).carry ? 0xFFFF : 0;
}

void print_string(const char* text) {
    for (const char* p = text; *p != 0; ++p)
        pc::bios_teletype(static_cast<u8>(*p), teletype_page, teletype_colour);
}

void fatal_out_of_memory() {
    print_string(out_of_memory_text);
    pc::dos_exit(0);
}
