#include "player/render.h"

#include "pc/sound_output.h"
#include "player/fixed_point.h"
#include "player/interrupt_scratch.h"
#include "player/voices.h"
#include "player/wide_loops.h"

namespace {

constexpr u8 pan_first_byte = 255;
constexpr u8 pan_second_byte = 0;

u16 sample_index(u32 position) { return static_cast<u16>(position >> fraction_bits); }

// The number of bytes written from `position` before it reaches `limit`
// (position < limit): the least n with position + n × step ≥ limit, at
// most `room`. A step of 0 never reaches it.
u16 bytes_before(u32 position, u32 limit, u32 step, u16 room) {
    if (step == 0) return room;
    u32 n = (limit - position - 1) / step + 1;
    return n < room ? static_cast<u16>(n) : room;
}

// The position with the fraction rotated into the top 8 bits and the byte
// index in the low 24: one addition and one addition of the carry advance
// it, and its low 16 bits are the sample index. Exact while the index stays
// below 2^24. It does: a run reads only below its limit (a loop end or the
// sample end, both u16 byte counts, so below 2 × 65536 bytes), and the step
// after its last byte is at most two steps of period 1 at 1 byte a second
// (two when only every second output byte is rendered, or when neighbours
// are read from two positions that each take two steps at once).
u32 rotated(u32 position) { return (position >> fraction_bits) | (position << (32 - fraction_bits)); }
constexpr u32 rotated_index_limit = u32{1} << (32 - fraction_bits);
constexpr u32 largest_step = (amiga_clock_constant / 512) << fraction_bits;
constexpr u32 largest_steps_at_once = 2;
static_assert(2 * 0x10000 + largest_steps_at_once * (largest_step >> fraction_bits) + 1 < rotated_index_limit);

u32 advance_rotated(u32 r, u32 step) {
    u32 sum = r + step;
    return sum + (sum < step ? 1 : 0);
}

// Rendered bytes are gathered in the program's own data, where the hot loop
// stores without a segment prefix and with constant displacements, and go
// to the render block with one string move per stretch.
constexpr u16 staged_bytes = render_stretch;
u8 (&staged)[staged_bytes] = interrupt_scratch.render;

// Gathers n sample bytes (far_a on the sample) into every `stride`-th byte
// of `staged` from the rotated position r, `step` (24.8) apart per output
// byte; returns the position after them. Next to each other (stride 1),
// two bytes are read from two positions that each move on by two steps,
// and stored at once.
template <u16 stride>
u32 gather_rotated(u32 n, u32 r, u32 step) {
    u32 k = 0;
    if constexpr (stride == 1) {
        u32 pair_step = rotated(2 * step);
        u32 second = advance_rotated(r, rotated(step));
        auto gather_pair = [&](u32 k) {
            u16 pair = pc::far_a.read8_pair(static_cast<u16>(r), static_cast<u16>(second));
            __builtin_memcpy(staged + k, &pair, 2);
            r = advance_rotated(r, pair_step);
            second = advance_rotated(second, pair_step);
        };
        for (; k + 8 <= n; k += 8) {  // hot loop: two sample bytes per store, eight a round
            gather_pair(k);
            gather_pair(k + 2);
            gather_pair(k + 4);
            gather_pair(k + 6);
        }
        for (; k + 2 <= n; k += 2) gather_pair(k);
        if (k == n) return r;
        staged[k] = pc::far_a.read8(static_cast<u16>(r));
        return second;
    } else {
        u32 r_step = rotated(stride * step);
        auto gather = [&](u32 k) {
            staged[k * stride] = pc::far_a.read8(static_cast<u16>(r));
            r = advance_rotated(r, r_step);
        };
        for (; k + 8 <= n; k += 8) {  // hot loop: one sample byte per output byte, eight a round
            gather(k);
            gather(k + 1);
            gather(k + 2);
            gather(k + 3);
            gather(k + 4);
            gather(k + 5);
            gather(k + 6);
            gather(k + 7);
        }
        for (; k < n; ++k) gather(k);
        return r;
    }
}

// Writes the output bytes out..out + n - 1 whose index is a multiple of
// `stride`, sample bytes from `position`, `step` apart per output byte, to
// the render block (far_a on the sample, far_b on the render block); the
// bytes between them are left as they are. Returns the position after all
// n. No end test inside: the caller has counted the n bytes before the
// end, so every one is read below it.
template <u16 stride>
u32 resample_run(u16 out, u16 n, u32 position, u32 step) {
    u16 skipped = static_cast<u16>((stride - out % stride) % stride);  // before the first one written
    if (skipped >= n) return position + n * step;
    u32 r = rotated(position + skipped * step);
    constexpr u16 per_piece = staged_bytes / stride;
    u16 total = static_cast<u16>((n - skipped + stride - 1) / stride);
    u16 first = static_cast<u16>(out + skipped);
    for (u16 done = 0; done < total;) {
        u16 piece = total - done < per_piece ? static_cast<u16>(total - done) : per_piece;
        r = gather_rotated<stride>(piece, r, step);
        pc::far_b.write_bytes(static_cast<u16>(first + done * stride), staged,
                              static_cast<u16>((piece - 1) * stride + 1));
        done = static_cast<u16>(done + piece);
    }
    return position + n * step;  // what n single steps give, modulo 2^32
}

// The player's stereo voices are mixed from every second rendered byte
// only (one frame per two output bytes at a step of exactly 1.0), so in
// stereo only those are rendered; the position still moves on by every step.
// The host's gather renders every byte in stereo too: in vector registers
// that costs less than picking out every second one.
u32 resample(u16 out, u16 n, u32 position, u32 step) {
    if (pc::wide_loops() && wide_gather(out, n, position, step)) return position + n * step;
    return sound_output.stereo != 0 ? resample_run<2>(out, n, position, step)
                                    : resample_run<1>(out, n, position, step);
}

// A pass through a loop lasts this many output bytes at most to be tiled.
constexpr u16 longest_tiled_pass = staged_bytes;

// A channel's last tiled pass is kept at the end of its render block, past
// the bytes of any half, with what it was rendered from: the next half
// that tiles the same loop of the same sample at the same step (a note held
// on a short loop) copies it from there instead of rendering it again.
constexpr u16 kept_pass_at = render_block_bytes - longest_tiled_pass;
struct KeptPass {
    Block render_block;  // 0: a free entry
    Block sample;
    u32 loop_begin;
    u32 step;
    u16 bytes;
    bool operator==(const KeptPass&) const = default;
};
KeptPass kept_passes[max_channels];
u8 next_kept;

KeptPass& kept_pass_of(Block render_block) {
    for (KeptPass& k : kept_passes)
        if (k.render_block == render_block) return k;
    KeptPass& k = kept_passes[next_kept];
    next_kept = static_cast<u8>((next_kept + 1) % max_channels);
    k = KeptPass{render_block, 0, 0, 0, 0};
    return k;
}

// One pass from the loop start into `staged` (far_a on the sample, far_b on
// the render block).
void render_pass(const ChannelState& c, u16 pass, u32 loop_begin, u32 step) {
    KeptPass now{c.render_block, c.sample_block, loop_begin, step, pass};
    bool room = half_length() <= kept_pass_at;
    KeptPass* kept = room ? &kept_pass_of(c.render_block) : nullptr;
    if (kept != nullptr && *kept == now) {
        pc::far_b.read_bytes(kept_pass_at, staged, pass);
        return;
    }
    gather_rotated<1>(pass, rotated(loop_begin), step);
    if (kept == nullptr) return;
    pc::far_b.write_bytes(kept_pass_at, staged, pass);
    *kept = now;
}

// Writes `left` bytes from out on, starting at the loop start, as tiles of
// whole passes: one pass is rendered into `staged` (every byte, also in
// stereo), doubled there while it fits and written over and over. Every
// pass ends with the position back at exactly the loop start (the
// overshoot is dropped), so the passes are all alike. `pass` is the bytes
// of one pass, at most longest_tiled_pass. Returns the position after
// `left` bytes.
u32 render_tiled(const ChannelState& c, u16 out, u16 left, u16 pass, u32 loop_begin, u32 step) {
    u32 after = loop_begin + (left % pass) * step;
    if (pc::wide_loops() && wide_tile(out, left, pass, loop_begin, step)) return after;
    render_pass(c, pass, loop_begin, step);
    u16 tile = pass;
    while (2 * tile <= staged_bytes) {
        __builtin_memcpy(staged + tile, staged, tile);
        tile = static_cast<u16>(2 * tile);
    }
    for (u16 done = 0; done < left;) {
        u16 n = left - done < tile ? static_cast<u16>(left - done) : tile;
        pc::far_b.write_bytes(static_cast<u16>(out + done), staged, n);
        done = static_cast<u16>(done + n);
    }
    return after;
}

// Each run ends where the position reaches the loop end, which takes it
// back to the loop start, exactly as a test after every byte would. From
// the first return to the loop start on, a short loop is tiled.
void render_looped(ChannelState& c, u32 step, u16 count) {
    u32 loop_begin = u32{c.loop_start} << fraction_bits;
    u32 loop_end = (u32{c.loop_start} + c.loop_length) << fraction_bits;
    u32 position = c.position;
    // A position past the sample's data (a sample offset beyond its end, a
    // shorter sample under a tone portamento) restarts at the loop before any
    // byte is read: there is no byte to read there.
    if (position >= c.end_position) position = loop_begin;
    pc::far_a.set(c.sample_block);
    pc::far_b.set(c.render_block);
    u16 done = 0;
    if (position >= loop_end && count > 0) {
        // Past the loop but inside the data: that byte is read, and the end
        // test after it takes the position back to the loop start.
        pc::far_b.write8(0, pc::far_a.read8(sample_index(position)));
        position = loop_begin;
        done = 1;
    }
    while (done < count) {
        u16 left = static_cast<u16>(count - done);
        u16 n = bytes_before(position, loop_end, step, left);
        if (position == loop_begin && n < left && n <= longest_tiled_pass) {
            position = render_tiled(c, done, left, n, loop_begin, step);
            break;
        }
        position = resample(done, n, position, step);
        done = static_cast<u16>(done + n);
        if (position >= loop_end) position = loop_begin;
    }
    c.position = position;
}

void render_one_shot(ChannelState& c, u32 step, u16 count) {
    u32 position = c.position;
    u16 written = 0;
    if (position < c.end_position) {
        pc::far_a.set(c.sample_block);
        pc::far_b.set(c.render_block);
        written = bytes_before(position, c.end_position, step, count);
        position = resample(0, written, position, step);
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

void forget_kept_passes() {
    for (KeptPass& k : kept_passes) k = KeptPass{};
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
