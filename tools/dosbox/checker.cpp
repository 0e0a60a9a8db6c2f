// VUMCHECK.COM: runs VUMINTRO.COM (or, when there is none, VUMINTRO.EXE)
// as a child process and records what a test needs to know about the run,
// in files of the current directory:
//   CHECK.TXT   return code and termination type of the child; interrupt
//               vectors 08h-0Fh and 70h-77h and the 8259 masks before and
//               after the run
//   TTY.BIN     every character the child printed through the BIOS
//               teletype service, in order
//   SCREEN.BIN  the text screen after the child ended (80x25 character and
//               attribute pairs)
//   FRAME.BIN   the last mode 13h picture the child showed (64000 palette
//               indices), taken when it switched back to text mode
//   DAC.BIN     the DAC's 768 six-bit components at that moment
// The checker's own command tail is passed on to the child unchanged.
#include "pc/pc.h"

extern "C" {
extern pc::FarAddress previous_video_vector;
extern u16 frame_block;
extern u16 teletype_length;
extern u16 frames_kept;
extern u8 teletype_log[];
void video_hook();

struct ExecBlock {
    u16 environment;  // 0: a copy of the checker's
    pc::FarAddress command_tail;
    pc::FarAddress fcb1;
    pc::FarAddress fcb2;
} __attribute__((packed));
u16 exec_program(const char* name, ExecBlock* block);
}

namespace {

constexpr u8 video_vector = 0x10;
constexpr u16 error_file_not_found = 2;
constexpr u16 pic_master_mask = 0x21;
constexpr u16 pic_slave_mask = 0xA1;
constexpr u16 text_screen = 0xB800;
constexpr u16 text_screen_bytes = 80 * 25 * 2;

struct Snapshot {
    pc::FarAddress vectors[16];
    u8 master_mask;
    u8 slave_mask;
};

Snapshot before{};
Snapshot after{};
char line[256];
u8 screen[text_screen_bytes];

u8 vector_number(int i) { return static_cast<u8>(i < 8 ? 0x08 + i : 0x70 + i - 8); }

void take(Snapshot& s) {
    pc::far_a.set(0);
    for (int i = 0; i < 16; ++i) {
        u16 at = static_cast<u16>(vector_number(i) * 4);
        s.vectors[i] = pc::FarAddress{pc::far_a.read16(at), pc::far_a.read16(static_cast<u16>(at + 2))};
    }
    s.master_mask = pc::in8(pic_master_mask);
    s.slave_mask = pc::in8(pic_slave_mask);
}

// A tiny formatter: appends text and hexadecimal numbers to `line`.
u16 line_length = 0;
void put(const char* text) {
    while (*text != 0 && line_length < sizeof line) line[line_length++] = *text++;
}
void put_hex(u32 value, int digits) {
    for (int d = digits - 1; d >= 0; --d) {
        char c = "0123456789ABCDEF"[(value >> (d * 4)) & 15];
        if (line_length < sizeof line) line[line_length++] = c;
    }
}
void flush(u16 handle) {
    put("\r\n");
    pc::dos_write_file(handle, line, line_length);
    line_length = 0;
}

void write_snapshot(u16 handle, const char* name, const Snapshot& s) {
    put(name);
    put(" masks ");
    put_hex(s.master_mask, 2);
    put(" ");
    put_hex(s.slave_mask, 2);
    put(" vectors");
    for (const pc::FarAddress& v : s.vectors) {
        put(" ");
        put_hex(v.segment, 4);
        put(":");
        put_hex(v.offset, 4);
    }
    flush(handle);
}

void write_file(const char* name, const void* data, u16 count) {
    u16 handle = pc::dos_create_file(name, 0).ax;
    pc::dos_write_file(handle, data, count);
    pc::dos_close_file(handle);
}

// The seam writes from the program's own data only: copy in chunks.
constexpr u16 frame_bytes = 64000;
constexpr u16 dac_bytes = 768;
u8 chunk[1000];
static_assert(sizeof chunk >= dac_bytes && frame_bytes % sizeof chunk == 0);
void write_frame() {
    if (frames_kept == 0) return;
    u16 handle = pc::dos_create_file("FRAME.BIN", 0).ax;
    pc::far_a.set(frame_block);
    for (u16 offset = 0; offset < frame_bytes; offset = static_cast<u16>(offset + sizeof chunk)) {
        for (u16 i = 0; i < sizeof chunk; ++i) chunk[i] = pc::far_a.read8(static_cast<u16>(offset + i));
        pc::dos_write_file(handle, chunk, sizeof chunk);
    }
    pc::dos_close_file(handle);
    for (u16 i = 0; i < dac_bytes; ++i) chunk[i] = pc::far_a.read8(static_cast<u16>(frame_bytes + i));
    write_file("DAC.BIN", chunk, dac_bytes);
}

}  // namespace

void program_main() {
    frame_block = pc::dos_allocate_memory((frame_bytes + dac_bytes) / 16).ax;
    take(before);
    previous_video_vector = pc::dos_get_vector(video_vector);
    pc::dos_set_vector(video_vector, pc::FarAddress{
        static_cast<u16>(reinterpret_cast<uintptr_t>(&video_hook)), pc::psp_segment()});

    ExecBlock block{0, pc::FarAddress{0x80, pc::psp_segment()}, pc::FarAddress{0x5C, pc::psp_segment()},
                    pc::FarAddress{0x6C, pc::psp_segment()}};
    u16 exec_error = exec_program("VUMINTRO.COM", &block);
    if (exec_error == error_file_not_found) exec_error = exec_program("VUMINTRO.EXE", &block);
    u16 result;
    asm volatile("int $0x21" : "=a"(result) : "a"(u16(0x4D00)) : "memory", "cc");

    pc::dos_set_vector(video_vector, previous_video_vector);
    take(after);
    pc::far_a.set(text_screen);
    for (u16 i = 0; i < text_screen_bytes; ++i) screen[i] = pc::far_a.read8(i);

    u16 handle = pc::dos_create_file("CHECK.TXT", 0).ax;
    put("exec ");
    put_hex(exec_error, 4);
    put(" return ");
    put_hex(result & 0xFF, 2);
    put(" type ");
    put_hex(result >> 8, 2);
    put(" frames ");
    put_hex(frames_kept, 4);
    flush(handle);
    write_snapshot(handle, "before", before);
    write_snapshot(handle, "after", after);
    pc::dos_close_file(handle);
    write_file("TTY.BIN", teletype_log, teletype_length);
    write_file("SCREEN.BIN", screen, text_screen_bytes);
    write_frame();
    pc::dos_exit(0);
}
