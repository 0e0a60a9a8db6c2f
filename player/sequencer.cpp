// Channel state, the player's lifecycle and the row sequencer.
#include "player/channels.h"
#include "player/player.h"
#include "player/render.h"

volatile u8 playing;
ChannelState channels[max_channels];
u8 order_pos;
u8 row;
u8 tick;
u8 speed;
u8 master_volume;

namespace {

constexpr u8 effect_tone_portamento = 3;
constexpr u8 effect_tone_porta_slide = 5;
constexpr u8 effect_vibrato = 4;
constexpr u8 effect_vibrato_slide = 6;
constexpr u8 last_row = 63;

void release(Block& block) {
    if (block != 0) block_free(block);
    block = 0;
}

void reset_module_values() {
    u8* header = reinterpret_cast<u8*>(&module_header);
    for (u16 i = 0; i < sizeof(ModuleHeader); ++i) header[i] = 0;
    for (Block& b : pattern_blocks) b = 0;
    for (Block& b : sample_blocks) b = 0;
    pattern_count = 0;
    sample_count = 0;
    channel_count = 0;
    module_status = ModuleStatus::none;
}

bool under_tone_portamento(const ChannelState& c) {
    return c.effect == effect_tone_portamento || c.effect == effect_tone_porta_slide;
}

bool under_vibrato(const ChannelState& c) {
    return c.effect == effect_vibrato || c.effect == effect_vibrato_slide;
}

void read_cell(ChannelState& c, u16 offset) {
    c.cell_sample = pc::far_a.read8(static_cast<u16>(offset + cell_sample_offset));
    c.period = pc::far_a.read16(static_cast<u16>(offset + cell_period_offset));
    c.effect = pc::far_a.read8(static_cast<u16>(offset + cell_effect_offset));
    c.effect_param = pc::far_a.read8(static_cast<u16>(offset + cell_param_offset));
}

// The cell rules, first match wins; s and p are the new cell's sample and period.
void apply_cell_rules(ChannelState& c) {
    u8 s = c.cell_sample;
    u16 p = c.period;
    if (s != 0 && p != 0) {
        c.volume = trigger_sample(c).volume;
        c.active = 1;
    } else if (p != 0 && c.last_sample == 0) {
        c.note_period = p;
    } else if (s != 0 && c.note_period == 0) {
        c.last_sample = s;
    } else if (p != 0) {
        c.cell_sample = static_cast<u8>(c.last_sample);
        trigger_sample(c);
        c.active = 1;
    } else if (s != 0) {
        if (s != c.last_sample) trigger_sample(c);
        c.volume = module_header.samples[s - 1].volume;
        c.period = c.note_period;
        c.active = 1;
    }
}

void read_channel(ChannelState& c, u16 offset) {
    if (c.cell_sample != 0) c.last_sample = c.cell_sample;
    if (c.period != 0) c.note_period = under_vibrato(c) ? c.vibrato_base_period : c.period;
    read_cell(c, offset);
    apply_cell_rules(c);
    if (c.active != 0 && c.cell_sample == 0 && c.period == 0) {
        c.cell_sample = static_cast<u8>(c.last_sample);
        c.period = c.note_period;
    }
}

}  // namespace

void init_player() {
    reset_module_values();
    order_pos = 0;
    row = 0;
    tick = 0;
    speed = initial_speed;
    master_volume = full_master_volume;
    for (ChannelState& c : channels) c = ChannelState{};
    forget_kept_passes();  // new render blocks, samples to come
    for (ChannelState& c : channels) {
        c.volume = 64;
        c.render_block = block_allocate(render_block_paragraphs);
        if (c.render_block == 0) module_status = ModuleStatus::no_memory;
    }
    if (module_status == ModuleStatus::no_memory) print_string(loader_no_memory_text);
}

void free_module() {
    playing = 0;
    for (ChannelState& c : channels) release(c.render_block);
    for (u16 p = 0; p < pattern_count; ++p) release(pattern_blocks[p]);
    for (u16 i = 0; i < sample_count; ++i) release(sample_blocks[i]);
    channel_count = 0;
}

void process_row() {
    if (row == before_first_row) row = 0;  // a jump or break re-read under speed 0
    Block pattern = pattern_blocks[module_header.order_table[order_pos]];
    u16 offset = static_cast<u16>(row * channel_count * cell_size);
    for (u8 n = 0; n < channel_count; ++n) {
        pc::far_a.set(pattern);
        read_channel(channels[n], static_cast<u16>(offset + n * cell_size));
    }
}

const SampleHeader& trigger_sample(ChannelState& c) {
    const SampleHeader& h = module_header.samples[c.cell_sample - 1];
    c.sample_block = sample_blocks[c.cell_sample - 1];
    if (!under_tone_portamento(c)) c.position = 0;
    c.end_position = u32{h.length} << 8;
    c.loop_start = h.loop_start;
    c.loop_length = h.loop_length;
    return h;
}

void advance_row() {
    row = static_cast<u8>(row + 1);
    if (row > last_row) {
        row = 0;
        advance_order();
    }
}

void advance_order() {
    order_pos = static_cast<u8>(order_pos + 1);
    if (order_pos == module_header.song_length) order_pos = module_header.restart_pos;
}

void position_jump(ChannelState& c) {
    order_pos = c.effect_param < module_header.song_length ? c.effect_param : module_header.restart_pos;
    row = before_first_row;
}

void pattern_break(ChannelState& c) {
    if (tick != 0) return;
    u8 r = c.effect_param > last_row ? last_row : c.effect_param;
    row = static_cast<u8>(r - 1);
    advance_order();
}

void set_speed(ChannelState& c) {
    if (c.effect_param < 32) speed = c.effect_param;
}
