// The VGA as mode 13h uses it: the DAC (256 entries of three 6-bit
// components) behind its index and data ports, and input status 1, whose
// bit 3 follows the vertical retrace on the machine clock.
//
// Timing: the 25.175 MHz dot clock, 800 dots a line, 449 lines a frame
// (70.086 Hz). The frame starts with line 0 on the clock's zero; the
// vertical sync pulse, which is what bit 3 shows, covers lines 412 and 413:
// 63.6 µs of each 14.27 ms frame.
#pragma once
#include <cstdint>

#include "machine/port_device.h"
#include "pc/ports.h"
#include "pc/types.h"

namespace machine {


constexpr u8 vertical_retrace_bit = 0x08;

class Vga : public PortDevice {
public:
    static constexpr int dac_entries = 256;
    static constexpr uint64_t lines_per_frame = 449;
    static constexpr uint64_t retrace_first_line = 412;
    static constexpr uint64_t retrace_lines = 2;

    // The VGA reads the machine's clock (nanoseconds) for its retrace.
    explicit Vga(const uint64_t& clock) : clock_(clock) {}

    u8 read(u16 port) override;
    void write(u16 port, u8 value) override;

    // The DAC as the BIOS loads it for mode 13h.
    void load_default_palette();
    // Entry `index`, component 0 red, 1 green, 2 blue; 0..63.
    u8 dac(int index, int component) const { return dac_[index][component]; }
    const u8 (&dac_table() const)[dac_entries][3] { return dac_; }

    // Whether the vertical retrace is active at time `t` (nanoseconds).
    static bool retrace_active(uint64_t t);
    // The first time after `t` at which retrace_active changes.
    static uint64_t next_retrace_edge(uint64_t t);
    // Start of frame `k`'s retrace.
    static uint64_t retrace_start(uint64_t k);

private:
    u8 read_data();
    void write_data(u8 value);

    const uint64_t& clock_;
    u8 dac_[dac_entries][3] = {};
    u8 write_index_ = 0;
    u8 read_index_ = 0;
    int write_component_ = 0;
    int read_component_ = 0;
    bool reading_ = false;  // the last index written was the read index
    u8 pel_mask_ = 0xFF;
};

}  // namespace machine
