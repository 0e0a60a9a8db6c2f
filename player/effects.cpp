// The effect engine and the player tick.
#include "player/effects.h"

#include "player/player.h"
#include "player/render.h"
#include "player/voices.h"

const u16 period_table[period_table_size] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};

const i8 sine_table[64] = {
    0,    12,   25,   37,   49,   60,   71,   81,   90,   98,   106,  112,  117,  122,  125,  126,
    127,  126,  125,  122,  117,  112,  106,  98,   90,   81,   71,   60,   49,   37,   25,   12,
    0,    -12,  -25,  -37,  -49,  -60,  -71,  -81,  -90,  -98,  -106, -112, -117, -122, -125, -126,
    -127, -126, -125, -122, -117, -112, -106, -98,  -90,  -81,  -71,  -60,  -49,  -37,  -25,  -12,
};

namespace {

constexpr u8 low_nibble(u8 v) { return v & 0x0F; }
constexpr u8 high_nibble(u8 v) { return static_cast<u8>(v >> 4); }

// The table index the arpeggio builds on: the first entry at or below the
// period (the higher note between two entries). A period below the table's
// end, or a step past it, takes the last entry.
u8 arpeggio_index(u16 period, u8 semitones) {
    u8 i = 0;
    while (i < period_table_size && period_table[i] > period) ++i;
    u8 index = static_cast<u8>(i + semitones);
    return index < period_table_size ? index : period_table_size - 1;
}

void extended_effect(ChannelState& c) {
    switch (high_nibble(c.effect_param)) {
        case 0x1: fine_portamento_up(c); break;
        case 0x2: fine_portamento_down(c); break;
        case 0xA: fine_volume_up(c); break;
        case 0xB: fine_volume_down(c); break;
        default: break;
    }
}

}  // namespace

u16 clamp_period(u16 p) {
    i16 value = static_cast<i16>(p);
    if (value > static_cast<i16>(highest_period)) return highest_period;
    if (value < static_cast<i16>(lowest_period)) return lowest_period;
    return p;
}

void set_volume(ChannelState& c, u16 v) {
    i8 value = static_cast<i8>(v & 0xFF);
    if (value < 0) value = 0;
    if (value > static_cast<i8>(max_volume)) value = max_volume;
    c.volume = static_cast<u8>(value);
}

void arpeggio(ChannelState& c) {
    if (c.effect_param == 0) return;
    if (tick == 0) {
        c.arpeggio_periods[0] = clamp_period(period_table[arpeggio_index(c.period, 0)]);
        c.arpeggio_periods[1] =
            clamp_period(period_table[arpeggio_index(c.period, high_nibble(c.effect_param))]);
        c.arpeggio_periods[2] =
            clamp_period(period_table[arpeggio_index(c.period, low_nibble(c.effect_param))]);
        c.arpeggio_step = 0;
        return;
    }
    c.arpeggio_step = static_cast<u8>(c.arpeggio_step + 1);
    if (c.arpeggio_step == 3) c.arpeggio_step = 0;
    c.period = c.arpeggio_periods[c.arpeggio_step];
}

void portamento_up(ChannelState& c) {
    if (tick != 0) c.period = clamp_period(static_cast<u16>(c.period - c.effect_param));
}

void portamento_down(ChannelState& c) {
    if (tick != 0) c.period = clamp_period(static_cast<u16>(c.period + c.effect_param));
}

void tone_portamento(ChannelState& c) {
    if (tick == 0) {
        if (c.effect_param != 0)
            c.porta_speed = c.effect_param;
        else
            c.effect_param = c.porta_speed;
        c.porta_target = c.period;
        c.period = c.note_period;
        return;
    }
    i16 period = static_cast<i16>(c.period);
    i16 target = static_cast<i16>(c.porta_target);
    if (period > target) {
        period = static_cast<i16>(period - c.porta_speed);
        if (period < target) period = target;
    } else if (period < target) {
        period = static_cast<i16>(period + c.porta_speed);
        if (period > target) period = target;
    }
    c.period = static_cast<u16>(period);
}

void vibrato(ChannelState& c, u8 param) {
    if (tick == 0) {
        if (param != 0) c.vibrato_param = param;
        c.vibrato_base_period = c.period;
        return;
    }
    c.vibrato_pos = (c.vibrato_pos + high_nibble(c.vibrato_param)) & 63;
    int delta = (low_nibble(c.vibrato_param) * sine_table[c.vibrato_pos]) >> 6;
    c.period = clamp_period(static_cast<u16>(c.vibrato_base_period + delta));
}

void tremolo(ChannelState& c) {
    if (tick == 0) {
        c.tremolo_base_volume = c.volume;
        c.tremolo_pos = 0;
        return;
    }
    c.tremolo_pos = (c.tremolo_pos + high_nibble(c.effect_param)) & 63;
    int delta = (low_nibble(c.effect_param) * sine_table[c.tremolo_pos]) >> 5;
    set_volume(c, static_cast<u16>(c.tremolo_base_volume + delta));
}

void volume_slide(ChannelState& c, u8 param) {
    if (tick == 0) return;
    if (high_nibble(param) != 0)
        set_volume(c, static_cast<u8>(c.volume + high_nibble(param)));
    else
        set_volume(c, static_cast<u8>(c.volume - low_nibble(param)));
}

void sample_offset(ChannelState& c) {
    if (tick == 0) c.position = u32{c.effect_param} << 16;
}

void fine_portamento_up(ChannelState& c) {
    if (tick == 0) c.period = clamp_period(static_cast<u16>(c.period - low_nibble(c.effect_param)));
}

void fine_portamento_down(ChannelState& c) {
    if (tick == 0) c.period = clamp_period(static_cast<u16>(c.period + low_nibble(c.effect_param)));
}

void fine_volume_up(ChannelState& c) {
    if (tick == 0) set_volume(c, static_cast<u8>(c.volume + low_nibble(c.effect_param)));
}

void fine_volume_down(ChannelState& c) {
    if (tick == 0) set_volume(c, static_cast<u8>(c.volume - low_nibble(c.effect_param)));
}

void dispatch_effect(ChannelState& c) {
    switch (c.effect) {
        case 0x0: arpeggio(c); break;
        case 0x1: portamento_up(c); break;
        case 0x2: portamento_down(c); break;
        case 0x3: tone_portamento(c); break;
        case 0x4: vibrato(c, c.effect_param); break;
        case 0x5:
            tone_portamento(c);
            volume_slide(c, c.effect_param);
            break;
        case 0x6:
            vibrato(c, c.vibrato_param);
            volume_slide(c, c.effect_param);
            break;
        case 0x7: tremolo(c); break;
        case 0x9: sample_offset(c); break;
        case 0xA: volume_slide(c, c.effect_param); break;
        case 0xB: position_jump(c); break;
        case 0xC: set_volume(c, c.effect_param); break;
        case 0xD: pattern_break(c); break;
        case 0xE: extended_effect(c); break;
        case 0xF: set_speed(c); break;
        default: break;  // 8 and anything above 15 do nothing
    }
}

void player_tick() {
    if (playing == 0 || channel_count == 0) return;  // no module: nothing moves
    if (tick == 0) process_row();
    for (u8 n = 0; n < channel_count; ++n) dispatch_effect(channels[n]);
    for (u8 n = 0; n < channel_count; ++n) {
        ChannelState& c = channels[n];
        if (c.active == 0 || c.period == 0) continue;
        render_channel(c);
        if (half_length() != 0) setup_voice(n, c);  // no half, no voice
    }
    tick = static_cast<u8>(tick + 1);
    if (tick == speed && speed != 0) {
        tick = 0;
        advance_row();
    }
}
