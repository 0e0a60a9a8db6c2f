#include "host/common/frame_image.h"

namespace host {

Dac dac_of(const machine::Machine& m) {
    Dac dac{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) dac[i][c] = m.vga().dac(i, c);
    return dac;
}

std::vector<uint8_t> rgb_of(const machine::Machine& m) {
    const Dac dac = dac_of(m);
    std::vector<uint8_t> rgb;
    rgb.reserve(64000 * 3);
    for (u8 index : m.screen())
        for (int c = 0; c < 3; ++c) rgb.push_back(dac_to_8bit(dac[index][c]));
    return rgb;
}

void argb_of(const machine::Machine& m, uint32_t* out) {
    const Dac dac = dac_of(m);
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | uint32_t(dac_to_8bit(dac[i][0])) << 16 | uint32_t(dac_to_8bit(dac[i][1])) << 8 |
                     dac_to_8bit(dac[i][2]);
    for (u8 index : m.screen()) *out++ = colours[index];
}

}  // namespace host
