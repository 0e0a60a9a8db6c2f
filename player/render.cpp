#include "player/render.h"

#include "player/fixed_point.h"
#include "player/voices.h"
#include "sound/sound_output.h"

namespace {

constexpr u8 pan_first_byte = 255;
constexpr u8 pan_second_byte = 0;

u16 sample_index(u32 position) { return static_cast<u16>(position >> fraction_bits); }

void render_looped(ChannelState& c, u32 step, u16 count) {
    u32 loop_begin = u32{c.loop_start} << fraction_bits;
    u32 loop_end = (u32{c.loop_start} + c.loop_length) << fraction_bits;
    u32 position = c.position;
    // A position past the loop (a sample offset, a new sample under a tone
    // portamento) restarts at the loop before any byte is read.
    if (position >= loop_end) position = loop_begin;
    pc::far_a.set(c.sample_block);
    pc::far_b.set(c.render_block);
    for (u16 i = 0; i < count; ++i) {
        pc::far_b.write8(i, pc::far_a.read8(sample_index(position)));
        position += step;
        if (position >= loop_end) position = loop_begin;
    }
    c.position = position;
}

void render_one_shot(ChannelState& c, u32 step, u16 count) {
    u32 position = c.position;
    u32 end = c.end_position;
    u16 written = 0;
    pc::far_a.set(c.sample_block);
    pc::far_b.set(c.render_block);
    while (written < count && position < end) {
        pc::far_b.write8(written, pc::far_a.read8(sample_index(position)));
        ++written;
        position += step;
    }
    c.position = position;
    if (written < count) {
        c.active = 0;
        c.render_count = written;
    }
}

}  // namespace

void render_channel(ChannelState& c) {
    c.frequency = amiga_clock_constant / (u32{c.period} * 512);
    u32 step = fixed_div(c.frequency, sound_output.output_rate);
    u16 count = half_length();
    if (count > render_block_bytes) count = render_block_bytes;
    c.render_count = count;
    if (c.loop_length > 2)
        render_looped(c, step, count);
    else
        render_one_shot(c, step, count);
}

void setup_voice(u8 n, const ChannelState& c) {
    VoiceRecord& v = voices[n];
    v.pan = (n & 1) != 0 ? pan_second_byte : pan_first_byte;
    v.source_block = c.render_block;
    v.source_offset = 0;
    v.source_length = c.render_count;
    v.mix_volume = static_cast<u8>((c.volume * master_volume) >> 6);
    v.source_rate = sound_output.output_rate;
    v.source_pos = 0;
    v.sounding = 1;
}
