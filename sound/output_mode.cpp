#include "sound/output_mode.h"

#include "frame/dos_services.h"
#include "pc/card_registers.h"
#include "pc/sound_output.h"
#include "sound/dma.h"
#include "sound/dsp.h"

namespace {

constexpr u16 version_3 = 0x0300;
constexpr u16 version_4 = 0x0400;
// The first DSP with high-speed transfers: a 2.00 plays at most about
// 23 kHz and so keeps the single-cycle mode.
constexpr u16 version_2_high_speed = 0x0201;
constexpr u32 rate_mode_1 = 22222;
constexpr u32 rate_mode_2 = 45454;
constexpr u32 rate_mode_3 = 44100;
constexpr u32 time_constant_clock = 1000000;

const char message_mode_1[] = "\r\n8 bit mono 22222 Hz single mode";
const char message_mode_2[] = "\r\n8 bit mono 45454 Hz autoinit mode";
// KEPT: names 22222 Hz, the frame rate, while the card plays 45454 bytes/s.
const char message_mode_3[] = "\r\n8 bit stereo 22222 Hz autoinit mode";

// The DSP's block length argument: one half, less one.
void send_block_length(u16 length) { dsp_write_word(static_cast<u16>(length / 2 - 1)); }

void set_mode(OutputMode mode, u32 rate, u8 stereo) {
    sound_output.output_mode = mode;
    sound_output.output_rate = rate;
    sound_output.stereo = stereo;
    sound_output.high_speed = rate >= high_speed_rate ? 1 : 0;
}

void start_mono_single_cycle(u16 segment, u16 offset, u16 length) {
    print_string(message_mode_1);
    set_mono_output();
    set_time_constant(sound_output.output_rate);
    set_speaker(true);
    program_dma(dma::mode_single_auto_init_read, segment, offset, length);
    dsp_write(sb::cmd_single_cycle_8bit);
    send_block_length(length);
}

// Modes 2 and 3 differ in the message and the input mode. Both play past
// the normal-speed commands' limit of about 23 kHz: high speed it is.
void start_high_speed_auto_init(const char* message, bool stereo, u16 segment, u16 offset,
                                u16 length) {
    print_string(message);
    if (stereo)
        set_stereo_output();
    else
        set_mono_output();
    set_time_constant(sound_output.output_rate);
    dsp_write(sb::cmd_block_size);
    send_block_length(length);
    set_speaker(true);
    program_dma(dma::mode_single_auto_init_read, segment, offset, length);
    dsp_write(sb::cmd_high_speed_auto_init_8bit);
}

}  // namespace

void select_output_mode() {
    u16 v = dsp_version();
    if (v >= version_4) v = version_3;
    if (v >= version_3)
        set_mode(stereo_high_speed, rate_mode_3, 1);
    else if (v >= version_2_high_speed)
        set_mode(mono_auto_init, rate_mode_2, 0);
    else
        set_mode(mono_single_cycle, rate_mode_1, 0);
}

u16 dma_buffer_length_for(u32 output_rate) {
    u32 half = (output_rate / ticks_per_second) & ~u32{3};
    return static_cast<u16>(2 * half);
}

void set_time_constant(u32 rate) {
    u32 q = time_constant_clock / rate;
    dsp_write(sb::cmd_time_constant);
    dsp_write(static_cast<u8>((0x10000 - q) & 0xFF));
}

void set_speaker(bool on) { dsp_write(on ? sb::cmd_speaker_on : sb::cmd_speaker_off); }

void set_mono_output() {
    dsp_write(sb::cmd_mono_input);
    u8 control = mixer_read(sb::mixer_output_control);
    mixer_write(sb::mixer_output_control, control & static_cast<u8>(~sb::output_stereo_bit));
}

void set_stereo_output() {
    dsp_write(sb::cmd_stereo_input);
    u8 control = mixer_read(sb::mixer_output_control);
    mixer_write(sb::mixer_output_control, control | sb::output_stereo_bit);
}

void start_output(u16 segment, u16 offset, u16 length) {
    switch (sound_output.output_mode) {
    case mono_single_cycle:
        start_mono_single_cycle(segment, offset, length);
        break;
    case mono_auto_init:
        start_high_speed_auto_init(message_mode_2, false, segment, offset, length);
        break;
    default:
        start_high_speed_auto_init(message_mode_3, true, segment, offset, length);
        break;
    }
}

void stop_output() {
    set_speaker(false);
    if (sound_output.output_mode == mono_single_cycle) return;  // the block runs out
    dsp_write(sb::cmd_halt_8bit);
    dsp_write(sb::cmd_exit_auto_init_8bit);
    dsp_write(sb::cmd_halt_8bit);
    // A high-speed transfer accepts no commands and ends only with a reset.
    dsp_reset();
}
