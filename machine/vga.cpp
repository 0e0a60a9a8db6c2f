#include "machine/vga.h"

namespace machine {
namespace {
// One line lasts 800 dots / 25.175 MHz = 32000000/1007 ns.
constexpr uint64_t line_ns_numerator = 32000000;
constexpr uint64_t line_ns_denominator = 1007;
constexpr u8 component_mask = 0x3F;
constexpr u8 dac_state_reading = 0x03;

uint64_t line_at(uint64_t t) { return t * line_ns_denominator / line_ns_numerator; }
uint64_t line_start(uint64_t line) {
    return (line * line_ns_numerator + line_ns_denominator - 1) / line_ns_denominator;
}

// The standard palette's colour rings: 24 hues between a high and a low
// level; these are the five steps from low to high of each of the nine rings.
constexpr u8 ring_steps[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};
constexpr u8 ega_colours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};
constexpr u8 greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Hue h (0..23) of a ring: blue to magenta to red to yellow to green to cyan
// and back, one component moving by a step at a time.
void ring_colour(const u8 (&s)[5], int h, u8 (&rgb)[3]) {
    int phase = h / 4, step = h % 4;
    u8 lo = s[0], hi = s[4], up = s[step], down = s[4 - step];
    const u8 table[6][3] = {
        {up, lo, hi}, {hi, lo, down}, {hi, up, lo}, {down, hi, lo}, {lo, hi, up}, {lo, down, hi},
    };
    for (int c = 0; c < 3; ++c) rgb[c] = table[phase][c];
}
}  // namespace

bool Vga::retrace_active(uint64_t t) {
    uint64_t in_frame = line_at(t) % lines_per_frame;
    return in_frame >= retrace_first_line && in_frame < retrace_first_line + retrace_lines;
}

uint64_t Vga::retrace_start(uint64_t k) {
    return line_start(k * lines_per_frame + retrace_first_line);
}

uint64_t Vga::next_retrace_edge(uint64_t t) {
    uint64_t line = line_at(t);
    uint64_t frame = line / lines_per_frame, in_frame = line % lines_per_frame;
    uint64_t base = frame * lines_per_frame;
    if (in_frame < retrace_first_line) return line_start(base + retrace_first_line);
    if (in_frame < retrace_first_line + retrace_lines)
        return line_start(base + retrace_first_line + retrace_lines);
    return line_start(base + lines_per_frame + retrace_first_line);
}

u8 Vga::read(u16 port) {
    switch (port) {
    case vga::dac_mask: return pel_mask_;
    case vga::dac_read_index: return reading_ ? dac_state_reading : 0;
    case vga::dac_write_index: return write_index_;
    case vga::dac_data: return read_data();
    case vga::input_status_1: return retrace_active(clock_) ? vertical_retrace_bit : 0;
    default: return 0xFF;
    }
}

void Vga::write(u16 port, u8 value) {
    switch (port) {
    case vga::dac_mask: pel_mask_ = value; return;
    case vga::dac_read_index:
        read_index_ = value, read_component_ = 0, reading_ = true;
        return;
    case vga::dac_write_index:
        write_index_ = value, write_component_ = 0, reading_ = false;
        return;
    case vga::dac_data: write_data(value); return;
    default: return;
    }
}

// Each data byte is one component; after blue the index moves on.
void Vga::write_data(u8 value) {
    dac_[write_index_][write_component_] = value & component_mask;
    if (++write_component_ == 3) write_component_ = 0, ++write_index_;
}

u8 Vga::read_data() {
    u8 value = dac_[read_index_][read_component_];
    if (++read_component_ == 3) read_component_ = 0, ++read_index_;
    return value;
}

void Vga::load_default_palette() {
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) dac_[i][c] = ega_colours[i][c];
    for (int i = 0; i < 16; ++i) dac_[16 + i][0] = dac_[16 + i][1] = dac_[16 + i][2] = greys[i];
    for (int ring = 0; ring < 9; ++ring)
        for (int h = 0; h < 24; ++h) ring_colour(ring_steps[ring], h, dac_[32 + ring * 24 + h]);
    for (int i = 248; i < dac_entries; ++i) dac_[i][0] = dac_[i][1] = dac_[i][2] = 0;
}

}  // namespace machine
