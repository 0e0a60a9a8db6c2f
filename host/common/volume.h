// The loudspeaker's volume knob, applied to the card's unsigned 8-bit
// bytes on their way to the device (never to the card's own output).
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

constexpr int full_volume = 100;  // percent
constexpr int volume_step = 10;

// Scales each byte's distance from the 80h silence by `percent` / 100
// (0..100), rounding towards silence.
void apply_volume(uint8_t* bytes, size_t n, int percent);

// The volume one step down or up, kept within 0..100.
int volume_stepped(int percent, int steps);

}  // namespace host
