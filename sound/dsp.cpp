#include "sound/dsp.h"

#include "pc/card_registers.h"
#include "pc/sound_output.h"

namespace {
constexpr int reset_delay_reads = 4;

u16 card_port(u16 offset) { return static_cast<u16>(sound_output.base_port + offset); }
}  // namespace

void dsp_write(u8 value) {
    for (u16 i = 0; i < dsp_byte_polls; ++i)
        if ((pc::in8(card_port(sb::dsp_write)) & sb::status_bit) == 0) break;
    pc::out8(card_port(sb::dsp_write), value);
}

void dsp_write_word(u16 value) {
    dsp_write(static_cast<u8>(value & 0xFF));
    dsp_write(static_cast<u8>(value >> 8));
}

u8 dsp_read() {
    for (u16 i = 0; i < dsp_byte_polls; ++i)
        if (pc::in8(card_port(sb::dsp_read_status)) & sb::status_bit)
            return pc::in8(card_port(sb::dsp_read_data));
    return 0;
}

bool dsp_reset() {
    pc::out8(card_port(sb::dsp_reset), 1);
    for (int i = 0; i < reset_delay_reads; ++i) pc::in8(card_port(sb::dsp_reset));
    pc::out8(card_port(sb::dsp_reset), 0);
    // The answer is read without consulting the status port.
    for (u16 i = 0; i < dsp_reset_polls; ++i)
        if (pc::in8(card_port(sb::dsp_read_data)) == sb::reset_ready) return true;
    return false;
}

u16 dsp_version() {
    dsp_write(sb::cmd_version);
    u8 major = dsp_read();
    u8 minor = dsp_read();
    return static_cast<u16>(major << 8 | minor);
}

u8 mixer_read(u8 index) {
    pc::out8(card_port(sb::mixer_index), index);
    return pc::in8(card_port(sb::mixer_data));
}

void mixer_write(u8 index, u8 value) {
    pc::out8(card_port(sb::mixer_index), index);
    pc::out8(card_port(sb::mixer_data), value);
}
