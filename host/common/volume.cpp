#include "host/common/volume.h"

#include <algorithm>

namespace host {

void apply_volume(uint8_t* bytes, size_t n, int percent) {
    if (percent >= full_volume) return;
    for (size_t i = 0; i < n; ++i) {
        const int signed_sample = bytes[i] - 0x80;
        bytes[i] = static_cast<uint8_t>(0x80 + signed_sample * percent / full_volume);
    }
}

int volume_stepped(int percent, int steps) { return std::clamp(percent + steps * volume_step, 0, full_volume); }

}  // namespace host
