// SEAMTEST.COM: exercises the real-DOS seam (under DOSBox, and on the floppy's
// resident DOS layer) and writes one line per check to SEAMTEST.TXT ("ok name"
// or "FAIL name"), then "done".
// Ends with return code 7 when every check passed, 1 otherwise, so a
// caller can tell a return code from a crash or a hang.
#include <stddef.h>

#include "pc/pc.h"
#include "tests/farwindow/far_cases.h"

extern "C" void* memmove(void* destination, const void* source, size_t count);
extern "C" int memcmp(const void* a, const void* b, size_t count);

namespace {

constexpr u16 text_screen = 0xB800;
constexpr u16 graphics_screen = 0xA000;
constexpr u16 bios_data = 0x0040;
constexpr u16 vga_status = 0x3DA;
constexpr u8 software_vector = 0x60;
constexpr u8 timer_vector = 0x08;
constexpr u16 pic_master_command = 0x20;
constexpr u8 end_of_interrupt = 0x20;

u16 report = 0;  // handle of SEAMTEST.TXT
int failures = 0;

u16 length(const char* text) {
    u16 n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void check(bool passed, const char* name) {
    if (!passed) ++failures;
    const char* mark = passed ? "ok " : "FAIL ";
    pc::dos_write_file(report, mark, length(mark));
    pc::dos_write_file(report, name, length(name));
    pc::dos_write_file(report, "\r\n", 2);
}

u16 near_offset(const void* p) { return static_cast<u16>(reinterpret_cast<uintptr_t>(p)); }

void wait_retraces(int count) {
    for (int i = 0; i < count; ++i) {
        while (pc::in8(vga_status) & 8) {}
        while (!(pc::in8(vga_status) & 8)) {}
    }
}

// Teletype output lands in text memory at the BIOS cursor.
void check_teletype() {
    pc::far_a.set(bios_data);
    u8 column = pc::far_a.read8(0x50);
    u8 row = pc::far_a.read8(0x51);
    const char text[] = "SEAM";
    for (int i = 0; i < 4; ++i) pc::bios_teletype(static_cast<u8>(text[i]), 0, 7);
    pc::far_b.set(text_screen);
    bool same = column <= 76;
    for (int i = 0; i < 4 && same; ++i)
        same = pc::far_b.read8(static_cast<u16>((row * 80 + column + i) * 2)) == text[i];
    check(same, "teletype");
}

// The command tail at PSP:80h holds what SEAMTEST.BAT passed: " tail".
void check_command_tail() {
    pc::far_a.set(pc::psp_segment());
    u8 n = pc::far_a.read8(0x80);
    const char expected[] = " tail\r";
    bool same = n == 5;
    for (int i = 0; i < 6 && same; ++i) same = pc::far_a.read8(static_cast<u16>(0x81 + i)) == expected[i];
    u16 cs;
    asm("movw %%cs, %0" : "=r"(cs));
    check(same && pc::psp_segment() == cs, "command tail");
}

void check_memory() {
    pc::DosResult big = pc::dos_allocate_memory(0xFFFF);
    check(big.carry && big.ax == 8, "allocation beyond free memory refused");
    pc::DosResult block = pc::dos_allocate_memory(4000);
    check(!block.carry && block.ax != 0, "allocate 4000 paragraphs");
    if (block.carry) return;
    pc::DosResult other = pc::dos_allocate_memory(far_cases::block_paragraphs);
    check(!other.carry, "allocate a second block");
    if (other.carry) return;
    for (const far_cases::Case& c : far_cases::cases) {
        far_cases::prepare(block.ax, other.ax);
        check(c.run(block.ax, other.ax), c.name);
    }
    check(!pc::dos_free_memory(other.ax).carry, "free the second block");
    check(!pc::dos_free_memory(block.ax).carry, "free block");
}

void check_files() {
    const char name[] = "SEAM.TMP";
    const char data[] = "0123456789";
    pc::DosResult created = pc::dos_create_file(name, 0);
    check(!created.carry, "create file");
    pc::DosResult written = pc::dos_write_file(created.ax, data, 10);
    check(!written.carry && written.ax == 10, "write file");
    pc::dos_close_file(created.ax);

    pc::DosResult opened = pc::dos_open_file(name, 0);
    check(!opened.carry, "open file");
    pc::DosSeekResult seek = pc::dos_seek_file(opened.ax, 0x00000002, 0);
    check(!seek.carry && seek.position == 2, "seek");
    char near_copy[4] = {0, 0, 0, 0};
    pc::DosResult got = pc::dos_read_file(opened.ax, near_copy, 3);
    check(got.ax == 3 && near_copy[0] == '2' && near_copy[2] == '4' && near_copy[3] == 0, "read near");
    pc::DosResult block = pc::dos_allocate_memory(1);
    pc::DosResult far_got = pc::dos_read_file_far(opened.ax, pc::FarAddress{5, block.ax}, 100);
    pc::far_a.set(block.ax);
    check(far_got.ax == 5 && pc::far_a.read8(5) == '5' && pc::far_a.read8(9) == '9', "read far");
    pc::DosSeekResult far_end = pc::dos_seek_file(opened.ax, 0x10000, 0);
    check(!far_end.carry && far_end.position == 0x10000, "seek past 64 KB");
    check(!pc::dos_close_file(opened.ax).carry, "close file");
    check(!pc::dos_delete_file(name).carry, "delete file");
    pc::DosResult again = pc::dos_open_file(name, 0);
    check(again.carry && again.ax == 2, "deleted file is gone");
}

// DOS's allocator is first fit: a freed block below others is reused for
// a request it can hold, and a request it cannot hold goes above them.
void check_first_fit() {
    u16 a = pc::dos_allocate_memory(100).ax;
    u16 b = pc::dos_allocate_memory(100).ax;
    u16 c = pc::dos_allocate_memory(100).ax;
    pc::dos_free_memory(b);
    pc::DosResult small = pc::dos_allocate_memory(50);
    pc::DosResult large = pc::dos_allocate_memory(100);
    check(a != 0 && b > a && c > b && small.ax == b && large.ax > c, "first fit");
    const u16 taken[] = {a, small.ax, c, large.ax};
    for (u16 block : taken) pc::dos_free_memory(block);
    pc::DosResult no_block = pc::dos_free_memory(a + 1);
    check(no_block.carry && no_block.ax == 9, "a segment without a block refused");
}

bool same_text(const char* x, const char* y) {
    while (*x != 0 && *x == *y) ++x, ++y;
    return *x == *y;
}

// The scratch file's calls: 5Ah makes up a name that is free, skipping
// taken ones; 5Bh refuses a name that is taken and leaves that file alone;
// a closed handle and a missing file give DOS's error codes. The floppy's
// layer holds four files, the report among them.
void check_new_and_unique_files() {
    // The names a DOS makes up first (the floppy's layer counts from
    // 00000001, the software PC from 00000000) taken already: 5Ah skips
    // them and leaves them as they are.
    const char* const taken[] = {"00000000", "00000001"};
    for (const char* t : taken) {
        pc::DosResult mine = pc::dos_create_new_file(t, 0);
        pc::dos_write_file(mine.ax, "mine", 4);
        pc::dos_close_file(mine.ax);
    }
    char second[3 + 13] = ".\\";
    pc::DosResult skipped = pc::dos_create_unique_file(second, 0);
    pc::dos_close_file(skipped.ax);
    bool kept_both = true;
    for (const char* t : taken) {
        pc::DosResult kept_file = pc::dos_open_file(t, 0);
        char bytes[8] = {};
        kept_both = kept_both && !kept_file.carry && pc::dos_read_file(kept_file.ax, bytes, sizeof bytes).ax == 4 &&
                    same_text(bytes, "mine") && !same_text(second + 2, t);
        pc::dos_close_file(kept_file.ax);
        pc::dos_delete_file(t);
    }
    check(!skipped.carry && kept_both, "unique file skips a taken name");
    pc::dos_delete_file(second);

    const char name[] = "SEAMNEW.TMP";
    pc::DosResult made = pc::dos_create_new_file(name, 0);
    pc::dos_write_file(made.ax, "keep", 4);
    pc::dos_close_file(made.ax);
    pc::DosResult again = pc::dos_create_new_file(name, 0);
    pc::DosResult kept = pc::dos_open_file(name, 0);
    char contents[8] = {};
    u16 kept_length = pc::dos_read_file(kept.ax, contents, sizeof contents).ax;
    pc::dos_close_file(kept.ax);
    check(!made.carry && again.carry && again.ax == 0x50 && kept_length == 4 && same_text(contents, "keep"),
          "create new file refuses an existing name");

    char path[3 + 13] = ".\\";
    pc::DosResult unique = pc::dos_create_unique_file(path, 0);
    pc::dos_close_file(unique.ax);
    pc::DosResult reopened = pc::dos_open_file(path, 0);
    pc::dos_close_file(reopened.ax);
    check(!unique.carry && path[2] != 0 && !same_text(path + 2, name) && !reopened.carry,
          "unique file under a free name");

    pc::DosResult closed_twice = pc::dos_close_file(reopened.ax);
    check(closed_twice.carry && closed_twice.ax == 6, "closed handle refused");
    pc::dos_delete_file(path);
    pc::dos_delete_file(name);
    pc::DosResult missing = pc::dos_delete_file(name);
    check(missing.carry && missing.ax == 2, "deleting a missing file refused");
}

void check_graphics() {
    pc::bios_set_video_mode(0x13);
    pc::far_b.set(graphics_screen);
    for (u16 y = 0; y < 200; ++y)
        for (u16 x = 0; x < 320; ++x) pc::far_b.write8(static_cast<u16>(y * 320 + x), static_cast<u8>(x ^ y));
    wait_retraces(2);
    bool same = true;
    for (u16 i = 0; i < 64000 && same; i += 7) same = pc::far_b.read8(i) == static_cast<u8>((i % 320) ^ (i / 320));
    pc::bios_set_video_mode(0x03);
    check(same, "mode 13h drawing");
}

// ---- Interrupt entries -----------------------------------------------------

extern "C" u8 interrupt_stack_bottom[];
struct Registers {
    u32 eax, ebx, ecx, edx, esi, edi, ebp;
    u16 ds, es, fs, gs;
};
Registers after{};
volatile u16 software_calls = 0;
volatile u32 handler_esp = 0;
volatile u16 handler_ss = 0;

void software_handler() {
    software_calls = static_cast<u16>(software_calls + 1);
    u32 esp;
    u16 ss;
    asm volatile("movl %%esp, %0\n\tmovw %%ss, %1" : "=r"(esp), "=r"(ss));
    handler_esp = esp;
    handler_ss = ss;
    pc::far_a.set(0x1111);  // the entry must hide these from the caller
    pc::far_b.set(0x2222);
}

// Calls int 60h with known values in every register and stores what the
// registers hold afterwards (through CS, as DS is one of them).
void call_software_vector() {
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "movw $0xA123, %%ax\n\tmovw %%ax, %%fs\n\t"
        "movw $0xB456, %%ax\n\tmovw %%ax, %%gs\n\t"
        "movw $0xC789, %%ax\n\tmovw %%ax, %%es\n\t"
        "movw $0xD0AB, %%ax\n\tmovw %%ax, %%ds\n\t"
        "movl $0x11111111, %%eax\n\tmovl $0x22222222, %%ebx\n\t"
        "movl $0x33333333, %%ecx\n\tmovl $0x44444444, %%edx\n\t"
        "movl $0x55555555, %%esi\n\tmovl $0x66666666, %%edi\n\t"
        "movl $0x77777777, %%ebp\n\t"
        "int $0x60\n\t"
        "movl %%eax, %%cs:%c[a]\n\tmovl %%ebx, %%cs:%c[b]\n\t"
        "movl %%ecx, %%cs:%c[c]\n\tmovl %%edx, %%cs:%c[d]\n\t"
        "movl %%esi, %%cs:%c[si]\n\tmovl %%edi, %%cs:%c[di]\n\t"
        "movl %%ebp, %%cs:%c[bp]\n\t"
        "movw %%ds, %%cs:%c[ds]\n\tmovw %%es, %%cs:%c[es]\n\t"
        "movw %%fs, %%cs:%c[fs]\n\tmovw %%gs, %%cs:%c[gs]\n\t"
        "popw %%ds\n\t"
        "pushw %%ds\n\tpopw %%es\n\t"
        "popl %%ebp"
        :
        : [a] "i"(&after.eax), [b] "i"(&after.ebx), [c] "i"(&after.ecx),
          [d] "i"(&after.edx), [si] "i"(&after.esi), [di] "i"(&after.edi),
          [bp] "i"(&after.ebp), [ds] "i"(&after.ds), [es] "i"(&after.es),
          [fs] "i"(&after.fs), [gs] "i"(&after.gs)
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

void check_software_interrupt() {
    pc::FarAddress saved = pc::dos_get_vector(software_vector);
    pc::FarAddress entry = pc::interrupt_entry(software_handler);
    pc::FarAddress again = pc::interrupt_entry(software_handler);
    check(entry.offset == again.offset && entry.segment == pc::psp_segment(), "one entry per handler");
    pc::dos_set_vector(software_vector, entry);
    pc::FarAddress read_back = pc::dos_get_vector(software_vector);
    check(read_back.offset == entry.offset && read_back.segment == entry.segment, "vector set and read");
    pc::far_a.set(0);
    check(pc::far_a.read16(software_vector * 4) == entry.offset &&
              pc::far_a.read16(software_vector * 4 + 2) == entry.segment,
          "vector table holds the entry");
    call_software_vector();
    pc::dos_set_vector(software_vector, saved);
    check(software_calls == 1, "handler ran with the program's data");
    check(after.eax == 0x11111111 && after.ebx == 0x22222222 && after.ecx == 0x33333333 &&
              after.edx == 0x44444444 && after.esi == 0x55555555 && after.edi == 0x66666666 &&
              after.ebp == 0x77777777,
          "32-bit registers preserved");
    check(after.ds == 0xD0AB && after.es == 0xC789 && after.fs == 0xA123 && after.gs == 0xB456,
          "segment registers preserved");
    u32 bottom = near_offset(interrupt_stack_bottom);
    check(handler_ss == pc::psp_segment() && handler_esp > bottom && handler_esp < 0x10000,
          "handler on the private stack");
}

volatile u16 timer_ticks = 0;

void timer_handler() {
    timer_ticks = static_cast<u16>(timer_ticks + 1);
    pc::far_a.set(0x3333);
    pc::far_b.set(0x4444);
    pc::out8(pic_master_command, end_of_interrupt);
}

constexpr u16 rtc_index_port = 0x70;
constexpr u16 rtc_data_port = 0x71;

u8 rtc_seconds() {
    pc::out8(rtc_index_port, 0x00);
    return pc::in8(rtc_data_port);
}

// The timer's IRQ 0 arrives about 18.2 times a second; while it does, the
// foreground's windows and data segment stay as they are. Two seconds are
// both 140 retraces and two seconds of the real-time clock: an emulator's
// timer and retrace may run behind the host's clock, and not every VGA
// paces its retrace at all.
void check_hardware_interrupt() {
    u8 second = rtc_seconds();
    while (rtc_seconds() == second) {}
    pc::disable_interrupts();
    pc::FarAddress saved = pc::dos_get_vector(timer_vector);
    pc::dos_set_vector(timer_vector, pc::interrupt_entry(timer_handler));
    pc::enable_interrupts();
    pc::far_a.set(0x5555);
    pc::far_b.set(0x6666);
    bool windows_kept = true;
    int seconds = 0;
    second = rtc_seconds();
    for (int retraces = 0; retraces < 140 || seconds < 2; ++retraces) {
        wait_retraces(1);
        u16 fs, gs;
        asm volatile("movw %%fs, %0\n\tmovw %%gs, %1" : "=r"(fs), "=r"(gs));
        windows_kept = windows_kept && fs == 0x5555 && gs == 0x6666;
        if (rtc_seconds() != second) {
            second = rtc_seconds();
            ++seconds;
        }
    }
    pc::disable_interrupts();
    pc::dos_set_vector(timer_vector, saved);
    pc::enable_interrupts();
    check(timer_ticks >= 20 && timer_ticks <= 60, "timer interrupts in two seconds");
    check(windows_kept, "windows kept across interrupts");
}

void spare_0() {}
void spare_1() {}
void spare_2() {}
void spare_3() {}
void spare_4() {}
void spare_5() {}
void spare_6() {}

// Slots run out after eight handlers; the ninth gets an entry that only returns.
void check_entry_slots() {
    pc::InterruptHandler spares[] = {spare_0, spare_1, spare_2, spare_3, spare_4, spare_5};
    for (pc::InterruptHandler h : spares) pc::interrupt_entry(h);
    pc::FarAddress full = pc::interrupt_entry(spare_6);
    pc::FarAddress ninth_again = pc::interrupt_entry(spare_6);
    pc::FarAddress first = pc::interrupt_entry(software_handler);
    check(full.offset == ninth_again.offset && full.offset != first.offset, "ninth handler gets the bare return");
    pc::FarAddress saved = pc::dos_get_vector(software_vector);
    pc::dos_set_vector(software_vector, full);
    u16 sp_before, sp_after;
    asm volatile("mov %%sp, %0" : "=r"(sp_before));
    asm volatile("int $0x60" : : : "memory");
    asm volatile("mov %%sp, %0" : "=r"(sp_after));
    pc::dos_set_vector(software_vector, saved);
    check(sp_after == sp_before, "bare return entry returns with the stack as it was");
}

void check_runtime() {
    struct Big { u8 bytes[40]; };
    Big a{};
    for (int i = 0; i < 40; ++i) a.bytes[i] = static_cast<u8>(i);
    Big b = a;
    Big c = a;
    memmove(&b.bytes[4], &b.bytes[0], 30);
    memmove(&a.bytes[0], &a.bytes[1], 10);
    check(b.bytes[4] == 0 && b.bytes[33] == 29 && b.bytes[34] == 34 && a.bytes[0] == 1 &&
              a.bytes[9] == 10 && a.bytes[10] == 10,
          "memcpy and memmove");
    // c is an untouched copy of a's first state: equal to itself copied,
    // and above b, whose byte 4 became 0 where c has 4.
    Big d = c;
    check(memcmp(&c, &d, 40) == 0 && memcmp(&c, &b, 40) > 0 && memcmp(&b, &c, 40) < 0, "memcmp");
}

}  // namespace

void program_main() {
    report = pc::dos_create_file("SEAMTEST.TXT", 0).ax;
    check_teletype();
    check_command_tail();
    check_memory();
    check_files();
    check_first_fit();
    check_new_and_unique_files();
    check_graphics();
    check_software_interrupt();
    check_hardware_interrupt();
    check_entry_slots();
    check_runtime();
    pc::dos_write_file(report, "done\r\n", 6);
    pc::dos_close_file(report);
    pc::dos_exit(failures == 0 ? 7 : 1);
}
