#include "dos/frame_count.h"

#include "pc/pc.h"
#include "pc/ports.h"

extern "C" {
extern const u8 main_stack_bottom[], main_stack_top[];
extern const u8 interrupt_stack_bottom[], interrupt_stack_top[];
}

namespace frame_count {
namespace {

constexpr u8 stack_pattern = 0xA5;  // as written by the start-up code

constexpr u16 rtc_index_port = 0x70;
constexpr u16 rtc_data_port = 0x71;
constexpr u8 rtc_seconds = 0x00;
constexpr u8 no_second_yet = 0xFF;

u32 frames;
u32 first_measured_frame;
u32 last_measured_frame;
u16 seconds;
u8 last_second = no_second_yet;
bool started;

u8 read_rtc_seconds() {
    pc::out8(rtc_index_port, rtc_seconds);
    return pc::in8(rtc_data_port);
}

// Appends the decimal digits of value at text[length].
// Out of line: the report calls it six times, and the benchmark build
// carries the show's assets in the same segment.
[[gnu::noinline]] u16 put_decimal(char* text, u16 length, u32 value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) text[length++] = digits[--n];
    return length;
}

u16 put_text(char* text, u16 length, const char* s) {
    while (*s != 0) text[length++] = *s++;
    return length;
}

u32 stack_depth(const u8* bottom, const u8* top) {
    const u8* p = bottom;
    while (p < top && *p == stack_pattern) ++p;
    return static_cast<u32>(top - p);
}

}  // namespace

u8 on_keyboard_read(u8 value) {
    ++frames;
    u8 second = read_rtc_seconds();
    if (last_second == no_second_yet) last_second = second;
    if (second != last_second) {
        last_second = second;
        if (!started && frames > skip_frames) {
            started = true;
            first_measured_frame = frames;
        } else if (started) {
            ++seconds;
            last_measured_frame = frames;
        }
    }
    return started && seconds >= measure_seconds ? keyboard_controller::esc_make_code : value;
}

void write_report() {
    char text[80];
    u16 n = put_text(text, 0, "frames ");
    n = put_decimal(text, n, frames);
    n = put_text(text, n, " measured ");
    n = put_decimal(text, n, last_measured_frame - first_measured_frame);
    n = put_text(text, n, " seconds ");
    n = put_decimal(text, n, seconds);
    n = put_text(text, n, " stacks ");
    n = put_decimal(text, n, stack_depth(main_stack_bottom, main_stack_top));
    n = put_text(text, n, " ");
    n = put_decimal(text, n, stack_depth(interrupt_stack_bottom, interrupt_stack_top));
    n = put_text(text, n, "\r\n");
    pc::DosResult file = pc::dos_create_file("FRAMES.TXT", 0);
    if (file.carry) return;
    pc::dos_write_file(file.ax, text, n);
    pc::dos_close_file(file.ax);
}

}  // namespace frame_count
