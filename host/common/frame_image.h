// The picture the software PC's VGA shows: the mode 13h screen through the DAC.
#pragma once
#include <cstdint>
#include <vector>

#include "host/common/png_writer.h"
#include "machine/machine.h"

namespace host {

// The VGA's frame rate: 25.175 MHz, 800 dots a line, 449 lines a frame.
constexpr double vga_frames_per_second = 25175000.0 / (800 * 449);

// The DAC's 256 entries as they stand.
Dac dac_of(const machine::Machine& m);
// The screen as 320*200 RGB triples, 8 bits a component.
std::vector<uint8_t> rgb_of(const machine::Machine& m);
// The screen as 320*200 ARGB words (alpha FFh), for a display.
void argb_of(const machine::Machine& m, uint32_t* out);

}  // namespace host
