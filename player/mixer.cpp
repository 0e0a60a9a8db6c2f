// The voice mixer, the clip table and the accumulator. Everything but
// alloc_mixer_buffers, build_clip_table and clear_voices runs inside the
// sound interrupt.
#include "pc/sound_output.h"
#include "player/fixed_point.h"
#include "player/interrupt_scratch.h"
#include "player/voices.h"
#include "player/wide_loops.h"

VoiceRecord voices[voice_count];
Block clip_table;
Block mix_accumulator;

namespace {

// "Не могу выделить память (3)" and "(4)" in code page 866.
const char clip_table_no_memory_text[] =
    "\x8D\xA5 \xAC\xAE\xA3\xE3 \xA2\xEB\xA4\xA5\xAB\xA8\xE2\xEC \xAF\xA0\xAC\xEF\xE2\xEC (3)";
const char accumulator_no_memory_text[] =
    "\x8D\xA5 \xAC\xAE\xA3\xE3 \xA2\xEB\xA4\xA5\xAB\xA8\xE2\xEC \xAF\xA0\xAC\xEF\xE2\xEC (4)";

constexpr u32 silence_word = 0x80808080;

// A one-to-one pass works on a stretch of sums and source bytes copied into
// the program's own data, where the hot loop needs no segment prefix and no
// 16-bit offset arithmetic, and copies the sums back. The conversion stages
// sums and output bytes the same way.
constexpr u16 staged_words = mix_stretch;
i16 (&staged_sums)[staged_words] = interrupt_scratch.mix.sums;
u8 (&staged_bytes)[staged_words] = interrupt_scratch.mix.bytes;

u16 half_offset() {
    return static_cast<u16>(sound_output.dma_buffer.offset +
                            (sound_output.current_half != 0 ? half_length() : 0));
}

// Output bytes per source sample and source samples per output byte (24.8).
struct Rates {
    u32 ratio;
    u32 step;
};

// Output bytes the voice's remaining data lasts, at most one half. A
// position already past the data gives 0, never a read beyond it.
u16 voice_count_left(const VoiceRecord& v, u32 ratio) {
    i32 remaining = static_cast<i32>((v.source_length << fraction_bits) - v.source_pos);
    i32 left = fixed_mul(remaining, static_cast<i32>(ratio));
    if (left <= 0) return 0;
    u32 count = static_cast<u32>(left) >> fraction_bits;
    return count > half_length() ? half_length() : static_cast<u16>(count);
}

// Moves the voice on by a whole half and decides whether it still sounds.
void advance_voice(VoiceRecord& v, u32 step) {
    u32 advance = static_cast<u32>(fixed_mul(static_cast<i32>(u32{half_length()} << fraction_bits),
                                             static_cast<i32>(step)));
    u32 position = v.source_pos + advance;
    bool carried = position < v.source_pos;
    v.source_pos = position;
    v.sounding = !carried && static_cast<i32>(v.source_length) >
                                 static_cast<i32>(position >> fraction_bits) + 1;
}

// A source's products: (b × m) >> 8 for every signed byte b, indexed by b
// as an unsigned byte, so that a sum takes one look-up instead of a
// multiplication and a shift. A table costs about as much to make as
// multiplying instead of looking up over table_cost sums, so a source gets
// one at once for a longer pass, and otherwise only when it comes with the
// same multiplier twice in a row (a voice keeping its volume). Kept per
// source block, as many as the player has channels. Only where a look-up
// beats a multiplication (pc/far.h).
struct SourceProducts {
    Block source;
    u8 multiplier;
    u8 made;
    u8 signs;  // the entries' high bytes are the signs of their bytes
    i16 of[256];
};
constexpr int kept_products = 8;  // the most channels a module has
constexpr u16 table_cost = 640;
SourceProducts products[kept_products];
u8 next_replaced;

// of[b] = (b × m) >> 8 for m from 1 on, walking b up from -128 (at
// of[128]) to 127 (at of[127]) with b × m in 16 bits, whose high byte is
// the product's low byte (the first byte of an entry, little-endian). The
// products' high bytes are their sign, that of b whatever m is, so a table
// that has them only needs its low bytes: two instructions a product.
void make_products(SourceProducts& p, u8 m) {
    if (p.signs == 0)
        for (u16 i = 0; i < 256; ++i) p.of[i] = i < 128 ? 0 : -256;
    p.signs = 1;
    u8* low = reinterpret_cast<u8*>(p.of);
    u16 product = static_cast<u16>(-128 * m);
    auto fill_half = [&](u8* to) {
        for (u16 i = 0; i < 256; i += 8) {  // hot loop: four products a round
            to[i] = static_cast<u8>(product >> 8);
            product = static_cast<u16>(product + m);
            to[i + 2] = static_cast<u8>(product >> 8);
            product = static_cast<u16>(product + m);
            to[i + 4] = static_cast<u8>(product >> 8);
            product = static_cast<u16>(product + m);
            to[i + 6] = static_cast<u8>(product >> 8);
            product = static_cast<u16>(product + m);
        }
    };
    fill_half(low + 256);
    fill_half(low);
}

// The products of multiplier m for a pass of `count` sums over `source`,
// or nullptr: multiply (as for a multiplier of 0, whose products are all 0).
const i16* products_for(Block source, u8 m, u16 count) {
    if (!pc::look_ups_beat_multiplies() || m == 0) return nullptr;
    SourceProducts* p = nullptr;
    for (SourceProducts& known : products)
        if (known.source == source) p = &known;
    bool seen_with_m = p != nullptr && p->multiplier == m;
    if (p == nullptr) {
        p = &products[next_replaced];
        next_replaced = static_cast<u8>((next_replaced + 1) % kept_products);
        *p = SourceProducts{source, m, 0, 0, {}};
    } else if (!seen_with_m) {
        p->multiplier = m;
        p->made = 0;
    }
    if (!seen_with_m && count < table_cost) return nullptr;
    if (p->made == 0) {
        make_products(*p, m);
        p->made = 1;
    }
    return p->of;
}

// sums[k × stride] += scaled(bytes[k × stride]), k < n.
template <u16 stride, typename Scaled>
void add_staged(u32 n, Scaled scaled) {
    auto add = [scaled](u32 k) {
        staged_sums[k * stride] = static_cast<i16>(staged_sums[k * stride] + scaled(staged_bytes[k * stride]));
    };
    u32 k = 0;
    for (; k + 8 <= n; k += 8) {  // hot loop: one source byte per sum, eight a round
        add(k);
        add(k + 1);
        add(k + 2);
        add(k + 3);
        add(k + 4);
        add(k + 5);
        add(k + 6);
        add(k + 7);
    }
    for (; k < n; ++k) add(k);
}

// Adds source bytes first, first + stride, ... times multiplier / 256 into
// sums first_sum, first_sum + stride, ...: the passes whose step is exactly
// 1.0 (in stereo, one frame per two source bytes). The caller makes sure
// that the source indices stay below 65536.
template <u16 stride>
void mix_one_to_one(Block source, u16 first, u16 count, u8 multiplier, u16 first_sum) {
    constexpr u16 per_chunk = staged_words / stride;
    pc::far_a.set(source);
    pc::far_b.set(mix_accumulator);
    if (pc::wide_loops() && wide_add_products(first, count, stride, multiplier, first_sum)) return;
    const i16* products = products_for(source, multiplier, count);
    int m = multiplier;
    for (u16 done = 0; done < count;) {
        u16 n = count - done < per_chunk ? static_cast<u16>(count - done) : per_chunk;
        u16 span = static_cast<u16>((n - 1) * stride + 1);  // from the first to the last one touched
        u16 sums_at = static_cast<u16>((first_sum + done * stride) * 2);
        pc::far_a.read_bytes(static_cast<u16>(first + done * stride), staged_bytes, span);
        pc::far_b.read_bytes(sums_at, staged_sums, static_cast<u16>(span * 2));
        if (products != nullptr)
            add_staged<stride>(n, [products](u8 b) { return products[b]; });
        else
            add_staged<stride>(n, [m](u8 b) { return (static_cast<i8>(b) * m) >> 8; });
        pc::far_b.write_bytes(sums_at, staged_sums, static_cast<u16>(span * 2));
        done = static_cast<u16>(done + n);
    }
}

// True when a pass of `count` source bytes `stride` apart from `first`
// reads them one to one and without wrapping past index 65535.
bool one_to_one(u32 step, u16 first, u16 count, u16 stride) {
    return step == stride * fixed_one && u32{first} + u32{stride} * (count - 1) <= 0xFFFF;
}

void mix_mono(const VoiceRecord& v, u16 first, u32 step, u16 count) {
    if (v.mix_volume == 0) return;  // every product is 0, and so is its share of a sum
    if (one_to_one(step, first, count, 1)) {
        mix_one_to_one<1>(v.source_block, first, count, v.mix_volume, 0);
        return;
    }
    pc::far_a.set(v.source_block);
    pc::far_b.set(mix_accumulator);
    int volume = v.mix_volume;
    u32 position = 0;
    for (u16 k = 0; k < count; ++k) {  // hot loop: one source byte per sum
        i8 sample = static_cast<i8>(pc::far_a.read8(static_cast<u16>(first + (position >> fraction_bits))));
        u16 at = static_cast<u16>(k * 2);
        i16 sum = static_cast<i16>(pc::far_b.read16(at));
        pc::far_b.write16(at, static_cast<u16>(sum + ((sample * volume) >> 8)));
        position += step;
    }
}

u8 pass_multiplier(u16 weight, u8 volume) {
    if (weight > 256) weight = 256;
    return static_cast<u8>((weight * volume) >> 8);
}

void mix_stereo(const VoiceRecord& v, u16 first, u32 step, u16 count) {
    u16 frames = count / 2;
    u8 m1 = pass_multiplier(static_cast<u16>(2 * v.pan), v.mix_volume);
    u8 m2 = pass_multiplier(static_cast<u16>(512 - 2 * v.pan), v.mix_volume);
    // A pass with multiplier 0 adds 0 to every sum; skipping it keeps the bytes.
    if (m1 != 0) mix_stereo_slot(v.source_block, first, 2 * step, frames, m1, 0);
    if (m2 != 0) mix_stereo_slot(v.source_block, first, 2 * step, frames, m2, 1);
}

// An output byte: the sum clamped to a signed byte's range, then offset
// by 80h. The clip table holds this for every sum it covers.
u8 clipped(int sum) {
    if (sum < -128) sum = -128;
    if (sum > 127) sum = 127;
    return static_cast<u8>(sum + 128);
}

// staged_bytes[i] = clip_table's entry for staged_sums[i], i < n.
void clip_staged(u16 n) {
    pc::far_b.set(clip_table);
    // Output bytes i and i + 1 with one store: the sums, as 16-bit
    // offsets from the entry for 0, index the table inside its bounds.
    auto clip_pair = [](u32 i) {
        u16 pair = pc::far_b.read8_pair<clip_zero>(static_cast<u16>(staged_sums[i]),
                                                   static_cast<u16>(staged_sums[i + 1]));
        __builtin_memcpy(staged_bytes + i, &pair, 2);
    };
    u32 i = 0;
    for (; i + 8 <= n; i += 8) {  // hot loop: two look-ups per store, eight output bytes a round
        clip_pair(i);
        clip_pair(i + 2);
        clip_pair(i + 4);
        clip_pair(i + 6);
    }
    for (; i + 2 <= n; i += 2) clip_pair(i);
    if (i < n) staged_bytes[i] = pc::far_b.read8(static_cast<u16>(clip_zero + staged_sums[i]));
}

// The same bytes as clip_staged, worked out as the table was made.
void clamp_staged(u16 n) {
    for (u16 i = 0; i < n; ++i) staged_bytes[i] = clipped(staged_sums[i]);  // hot loop: side by side
}

}  // namespace

u16 half_length() { return static_cast<u16>(sound_output.dma_buffer_length / 2); }

void clear_voices() {
    for (VoiceRecord& v : voices) v.sounding = 0;
}

bool alloc_mixer_buffers() {
    clip_table = block_allocate(clip_table_paragraphs);
    if (clip_table == 0) {
        print_string(clip_table_no_memory_text);
        return false;
    }
    mix_accumulator = block_allocate(static_cast<u16>(sound_output.dma_buffer_length / 16 + 1));
    if (mix_accumulator == 0) {
        print_string(accumulator_no_memory_text);
        return false;
    }
    build_clip_table();
    sound_output.current_half = 0;
    fill_half_silence();
    sound_output.current_half = 1;
    fill_half_silence();
    clear_accumulator();
    return true;
}

void build_clip_table() {
    pc::far_a.set(clip_table);
    for (u16 j = 0; j < clip_table_bytes; ++j) pc::far_a.write8(j, clipped(j - clip_zero));
}

void fill_half_silence() {
    pc::far_a.set(sound_output.dma_buffer.segment);
    pc::far_a.fill32(half_offset(), silence_word, static_cast<u16>(sound_output.dma_buffer_length / 8));
}

void clear_accumulator() {
    pc::far_a.set(mix_accumulator);
    pc::far_a.fill32(0, 0, static_cast<u16>(sound_output.dma_buffer_length / 4));
}

void mix_all_voices() {
    for (int n = 0; n < mix_voice_count; ++n) mix_voice(n);
}

void mix_voice(int n) {
    VoiceRecord& v = voices[n];
    if (v.sounding == 0) return;
    u32 rate = sound_output.output_rate;
    Rates r{fixed_div(rate, v.source_rate), fixed_div(v.source_rate, rate)};
    u16 first = static_cast<u16>((v.source_pos >> fraction_bits) + v.source_offset);
    u16 count = voice_count_left(v, r.ratio);
    advance_voice(v, r.step);
    if (count == 0) return;
    if (sound_output.stereo != 0)
        mix_stereo(v, first, r.step, count);
    else
        mix_mono(v, first, r.step, count);
}

void mix_stereo_slot(Block source, u16 source_start, u32 frame_step, u16 frames, u8 multiplier,
                     u16 first_sum) {
    if (frames == 0) return;
    if (one_to_one(frame_step, source_start, frames, 2)) {
        mix_one_to_one<2>(source, source_start, frames, multiplier, first_sum);
        return;
    }
    pc::far_a.set(source);
    pc::far_b.set(mix_accumulator);
    u32 position = 0;
    for (u16 k = 0; k < frames; ++k) {  // hot loop: every second sum
        i8 sample = static_cast<i8>(pc::far_a.read8(static_cast<u16>(source_start + (position >> fraction_bits))));
        u16 at = static_cast<u16>((first_sum + 2 * k) * 2);
        i16 sum = static_cast<i16>(pc::far_b.read16(at));
        pc::far_b.write16(at, static_cast<u16>(sum + ((sample * multiplier) >> 8)));
        position += frame_step;
    }
}

void convert_to_output() {
    u16 total = half_length();
    u16 destination = half_offset();
    if (pc::wide_loops()) {
        pc::far_a.set(mix_accumulator);
        pc::far_b.set(sound_output.dma_buffer.segment);
        if (wide_clamp_sums(total, destination)) return;
    }
    for (u16 done = 0; done < total;) {
        u16 n = total - done < staged_words ? static_cast<u16>(total - done) : staged_words;
        pc::far_a.set(mix_accumulator);
        pc::far_a.read_bytes(static_cast<u16>(done * 2), staged_sums, static_cast<u16>(n * 2));
        if (pc::look_ups_beat_clamping())
            clip_staged(n);
        else
            clamp_staged(n);
        pc::far_a.set(sound_output.dma_buffer.segment);
        pc::far_a.write_bytes(static_cast<u16>(destination + done), staged_bytes, n);
        done = static_cast<u16>(done + n);
    }
}
