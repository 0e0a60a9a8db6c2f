// Timing of program steps on real DOS with the 8253's counter 0, for the
// profile programs: counts of 1193182 a second, interrupts disabled while
// a step runs. At a fixed DOSBox cycle count, time is instructions.
#pragma once
#include "frame/dos_services.h"
#include "pc/pc.h"

namespace step_timer {

constexpr u16 pit_counter_0 = 0x40;
constexpr u16 pit_command = 0x43;
constexpr u8 pit_latch_0 = 0x00;
constexpr u8 pit_0_rate_generator = 0x34;  // counter 0, low then high byte, mode 2
constexpr u8 pit_0_square_wave = 0x36;     // the BIOS's own setting, mode 3

inline void program_counter_0(u8 command) {
    pc::out8(pit_command, command);
    pc::out8(pit_counter_0, 0);  // count 65536
    pc::out8(pit_counter_0, 0);
}

inline u16 read_counter_0() {
    pc::out8(pit_command, pit_latch_0);
    u8 low = pc::in8(pit_counter_0);
    return static_cast<u16>(low | pc::in8(pit_counter_0) << 8);
}

inline void write_number(u16 out, u32 value) {
    char digits[11];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[11];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    file_write(out, text, static_cast<u16>(n));
}

inline void write_text(u16 out, const char* text) {
    u16 length = 0;
    while (text[length] != 0) ++length;
    file_write(out, text, length);
}

}  // namespace step_timer

// The total and the longest run of one step.
struct StepTimes {
    u32 total;
    u16 longest;
};

// Counter 0 counts by one (mode 2) while steps are timed.
inline void start_step_timer() { step_timer::program_counter_0(step_timer::pit_0_rate_generator); }
inline void stop_step_timer() { step_timer::program_counter_0(step_timer::pit_0_square_wave); }

// Runs one step with interrupts off and adds its duration; the counter
// counts down and wraps at 65536, far more than one step takes. Returns it.
template <typename F>
u16 timed(StepTimes& times, F work) {
    pc::disable_interrupts();
    u16 start = step_timer::read_counter_0();
    work();
    u16 end = step_timer::read_counter_0();
    pc::enable_interrupts();
    u16 took = static_cast<u16>(start - end);
    times.total += took;
    if (took > times.longest) times.longest = took;
    return took;
}

// PROFILE.TXT: "<unit> <runs>", then "<step> <total> <longest>" per step.
inline bool write_profile(const char* unit, u32 runs, const char* const* names, const StepTimes* times,
                          int count) {
    using namespace step_timer;
    u16 out = file_create("PROFILE.TXT");
    if (out == 0) return false;
    write_text(out, unit);
    write_text(out, " ");
    write_number(out, runs);
    write_text(out, "\r\n");
    for (int s = 0; s < count; ++s) {
        write_text(out, names[s]);
        write_text(out, " ");
        write_number(out, times[s].total);
        write_text(out, " ");
        write_number(out, times[s].longest);
        write_text(out, "\r\n");
    }
    file_close(out);
    return true;
}
