// The pc:: seam on the software PC: every call goes to the current machine.
// A service call is an event point before it does its work.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/machine.h"

namespace pc {

FarWindow far_a;
FarWindow far_b;

void resolve_far_window(u16 segment, FarWindowState& state) {
    machine::Machine& m = machine::current();
    state.segment = segment;
    state.base = m.memory() + (u32(segment) << 4);
    state.limit = m.far_reach(segment);
}

bool look_ups_beat_multiplies() { return machine::current().config().look_ups_beat_multiplies; }
bool look_ups_beat_clamping() { return machine::current().config().look_ups_beat_multiplies; }
bool wide_loops() {
    const machine::MachineConfig& c = machine::current().config();
    return c.wide_loops && !c.look_ups_beat_multiplies;
}

void far_window_fault(const FarWindowState& state, u32 offset, u32 size) {
    std::fprintf(stderr,
                 "software PC: far access outside a block: segment %04X offset %04X size %u, "
                 "the segment reaches %llu bytes\n",
                 state.segment, offset, size, state.limit);
    std::abort();
}

namespace {
machine::Machine& service() {
    machine::Machine& m = machine::current();
    m.event_point();
    m.deliver_interrupts();
    return m;
}

DosResult dos_result(machine::FileResult r) { return DosResult{u16(r.value), r.carry}; }
DosResult dos_result(machine::MemoryResult r) { return DosResult{r.ax, r.carry}; }
}  // namespace

u8 in8(u16 port) { return machine::current().in8(port); }
void out8(u16 port, u8 value) { machine::current().out8(port, value); }
void disable_interrupts() { machine::current().set_interrupt_flag(false); }
void enable_interrupts() { machine::current().set_interrupt_flag(true); }

DosResult dos_create_file(const char* name, u16 attributes) {
    return dos_result(service().files().create(name, attributes));
}

DosResult dos_open_file(const char* name, u8 access_mode) {
    return dos_result(service().files().open(name, access_mode));
}

DosResult dos_close_file(u16 handle) { return dos_result(service().files().close(handle)); }

DosResult dos_read_file(u16 handle, void* buffer, u16 count) {
    return dos_result(service().files().read(handle, static_cast<u8*>(buffer), count));
}

// The bytes land at segment:offset onwards in physical memory; past the top
// of the 1 MB they wrap to 0, as with the A20 line off.
DosResult dos_read_file_far(u16 handle, FarAddress buffer, u16 count) {
    machine::Machine& m = service();
    std::vector<u8> bytes(count);
    machine::FileResult r = m.files().read(handle, bytes.data(), count);
    if (r.carry) return dos_result(r);
    u32 address = (u32(buffer.segment) << 4) + buffer.offset;
    for (u32 i = 0; i < r.value; ++i) m.write8(address + i, bytes[i]);
    m.dos_memory().forget_reaches();  // the bytes may have run over an arena header
    return dos_result(r);
}

DosResult dos_write_file(u16 handle, const void* buffer, u16 count) {
    return dos_result(service().files().write(handle, static_cast<const u8*>(buffer), count));
}

// The bytes come from segment:offset onwards in physical memory, wrapping
// past the top of the 1 MB as dos_read_file_far's do.
DosResult dos_write_file_far(u16 handle, FarAddress buffer, u16 count) {
    machine::Machine& m = service();
    std::vector<u8> bytes(count);
    u32 address = (u32(buffer.segment) << 4) + buffer.offset;
    for (u32 i = 0; i < count; ++i) bytes[i] = m.read8(address + i);
    return dos_result(m.files().write(handle, bytes.data(), count));
}

DosResult dos_delete_file(const char* name) { return dos_result(service().files().remove(name)); }

DosResult dos_create_unique_file(char* path, u16 attributes) {
    return dos_result(service().files().create_unique(path, attributes));
}

DosResult dos_create_new_file(const char* name, u16 attributes) {
    return dos_result(service().files().create_new(name, attributes));
}

DosSeekResult dos_seek_file(u16 handle, u32 offset, u8 origin) {
    machine::FileResult r = service().files().seek(handle, offset, origin);
    return DosSeekResult{r.value, r.carry};
}

DosResult dos_allocate_memory(u16 paragraphs) {
    return dos_result(service().dos_memory().allocate(paragraphs, machine::layout::psp));
}

DosResult dos_free_memory(u16 segment) {
    return dos_result(service().dos_memory().release(segment));
}

DosResult dos_resize_memory(u16 segment, u16 paragraphs) {
    return dos_result(service().dos_memory().resize(segment, paragraphs));
}

FarAddress dos_get_vector(u8 number) { return service().vector(number); }
void dos_set_vector(u8 number, FarAddress handler) { service().set_vector(number, handler); }

void dos_exit(u8 return_code) {
    service();
    throw machine::ProgramExit{return_code};
}

u16 psp_segment() { return machine::layout::psp; }

const u8* asset_block() { return machine::current().asset_block(); }

u16 program_paragraphs() { return machine::layout::program_paragraphs; }

void bios_set_video_mode(u8 mode) { service().set_video_mode(mode); }
void bios_teletype(u8 character, u8, u8) { service().teletype(character); }
bool bios_key_waiting() { return service().bios_key_waiting(); }
u16 bios_read_key() { return service().bios_read_key(); }

FarAddress interrupt_entry(InterruptHandler handler) {
    return machine::current().interrupt_entry(handler);
}

}  // namespace pc
