// The host forms of the player's hot loops (player/wide_loops.h). On
// x86-64 they are written with SSE2, which every such processor has; the
// gather with byte shuffles (SSSE3, AVX2) and the sums 32 at a time, 16
// frames in stereo (AVX2), where the processor has them, chosen at the
// first call.
// Elsewhere they are plain loops over plain memory.
#include "player/wide_loops.h"

#include <string.h>

#include "pc/far.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

i16 load_sum(const u8* at) {
    i16 sum;
    memcpy(&sum, at, 2);
    return sum;
}

void store_sum(u8* at, i16 sum) { memcpy(at, &sum, 2); }

i16 product(u8 byte, int multiplier) { return static_cast<i16>((static_cast<i8>(byte) * multiplier) >> 8); }

// From sum k on: sums (2 bytes each, unaligned) + products of bytes.
void add_products_from(u32 k, u8* sums, const u8* bytes, u32 count, u32 stride, int multiplier) {
    for (; k < count; ++k) {
        u8* at = sums + 2 * stride * k;
        store_sum(at, static_cast<i16>(load_sum(at) + product(bytes[stride * k], multiplier)));
    }
}

u8 clamped(i16 sum) { return static_cast<u8>((sum < -128 ? -128 : sum > 127 ? 127 : sum) + 128); }

// From sum k on: output bytes of the sums (2 bytes each, unaligned).
void clamp_sums_from(u32 k, u8* out, const u8* sums, u32 count) {
    for (; k < count; ++k) out[k] = clamped(load_sum(sums + 2 * k));
}

using AddProducts = void (*)(u8* sums, const u8* bytes, u32 count, u32 stride, int multiplier);
using Gather = void (*)(u8* out, const u8* sample, u32 room, u32 count, u32 position, u32 step);

// out[k] = sample[(position + k × step) >> 8] from k on.
void gather_from(u32 k, u8* out, const u8* sample, u32 count, u32 position, u32 step) {
    for (u32 p = position + k * step; k < count; ++k, p += step) out[k] = sample[p >> 8];
}

void gather_plain(u8* out, const u8* sample, u32, u32 count, u32 position, u32 step) {
    gather_from(0, out, sample, count, position, step);
}

#if defined(__x86_64__)

// Signed bytes widened to words, times m, shifted down by 8: each product
// lies within -128 × 255..127 × 255 and so fits a word exactly.
__m128i products_of_words(__m128i words, __m128i m) { return _mm_srai_epi16(_mm_mullo_epi16(words, m), 8); }

void add_to_sums(u8* at, __m128i products) {
    __m128i* sums = reinterpret_cast<__m128i*>(at);
    _mm_storeu_si128(sums, _mm_add_epi16(_mm_loadu_si128(sums), products));
}

void add_products(u8* sums, const u8* bytes, u32 count, u32 stride, int multiplier) {
    const __m128i m = _mm_set1_epi16(static_cast<short>(multiplier));
    u32 k = 0;
    if (stride == 1) {
        for (; k + 16 <= count; k += 16) {  // sixteen sums a round
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
            add_to_sums(sums + 2 * k, products_of_words(_mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8), m));
            add_to_sums(sums + 2 * k + 16, products_of_words(_mm_srai_epi16(_mm_unpackhi_epi8(b, b), 8), m));
        }
    } else {
        // Every second sum from every second byte: a round reads 16 bytes and
        // 16 sums, the last of each one past the eighth it uses, so it ends
        // a frame short of the last; the others get 0 added.
        const __m128i zero = _mm_setzero_si128();
        for (; k + 9 <= count; k += 8) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * k));
            __m128i p = products_of_words(_mm_srai_epi16(_mm_slli_epi16(b, 8), 8), m);
            add_to_sums(sums + 4 * k, _mm_unpacklo_epi16(p, zero));
            add_to_sums(sums + 4 * k + 16, _mm_unpackhi_epi16(p, zero));
        }
    }
    add_products_from(k, sums, bytes, count, stride, multiplier);
}

// Mono, 32 sums a round, where the processor has AVX2.
__attribute__((target("avx2"))) void add_sixteen_avx2(u8* at, const u8* bytes, __m256i m) {
    __m256i* sums = reinterpret_cast<__m256i*>(at);
    __m256i words = _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    _mm256_storeu_si256(sums, _mm256_add_epi16(_mm256_loadu_si256(sums),
                                               _mm256_srai_epi16(_mm256_mullo_epi16(words, m), 8)));
}

// Stereo, 16 frames a round: the products of the even bytes as words,
// each widened to a double word (the product, then 0) over a sum pair.
__attribute__((target("avx2"))) void add_frames_avx2(u8* sums, const u8* bytes, u32 count, int multiplier) {
    const __m256i m = _mm256_set1_epi16(static_cast<short>(multiplier));
    u32 k = 0;
    for (; k + 17 <= count; k += 16) {  // as in add_products: a frame short of the last
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 2 * k));
        __m256i p = _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_srai_epi16(_mm256_slli_epi16(b, 8), 8), m), 8);
        __m256i* to = reinterpret_cast<__m256i*>(sums + 4 * k);
        _mm256_storeu_si256(to, _mm256_add_epi16(_mm256_loadu_si256(to),
                                                 _mm256_cvtepu16_epi32(_mm256_castsi256_si128(p))));
        _mm256_storeu_si256(to + 1, _mm256_add_epi16(_mm256_loadu_si256(to + 1),
                                                     _mm256_cvtepu16_epi32(_mm256_extracti128_si256(p, 1))));
    }
    add_products(sums + 4 * k, bytes + 2 * k, count - k, 2, multiplier);
}

__attribute__((target("avx2"))) void add_products_avx2(u8* sums, const u8* bytes, u32 count, u32 stride,
                                                        int multiplier) {
    if (stride != 1) return add_frames_avx2(sums, bytes, count, multiplier);
    const __m256i m = _mm256_set1_epi16(static_cast<short>(multiplier));
    u32 k = 0;
    for (; k + 32 <= count; k += 32) {
        add_sixteen_avx2(sums + 2 * k, bytes + k, m);
        add_sixteen_avx2(sums + 2 * k + 32, bytes + k + 16, m);
    }
    add_products(sums + 2 * k, bytes + k, count - k, 1, multiplier);
}

void clamp_sums(u8* out, const u8* sums, u32 count) {
    const __m128i offset = _mm_set1_epi8(static_cast<char>(0x80));
    u32 k = 0;
    for (; k + 16 <= count; k += 16) {  // saturating packs clamp to a signed byte's range
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 2 * k));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 2 * k + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_xor_si128(_mm_packs_epi16(low, high), offset));
    }
    clamp_sums_from(k, out, sums, count);
}

// The gather for steps up to 1.0: sixteen output bytes come from at most
// sixteen sample bytes in a row, loaded at once and picked by a shuffle
// whose indices are (position's fraction + j × step) >> 8, j < 16, worked
// out in words (at most 255 + 15 × 256). A round runs only while its
// sixteen bytes lie inside the room the window gives.
__attribute__((target("ssse3"))) void gather_ssse3(u8* out, const u8* sample, u32 room, u32 count,
                                                    u32 position, u32 step) {
    const __m128i steps = _mm_set1_epi16(static_cast<short>(step));
    const __m128i low_j = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), steps);
    const __m128i high_j = _mm_add_epi16(low_j, _mm_slli_epi16(steps, 3));
    u32 k = 0;
    u32 p = position;
    for (; k + 16 <= count && (p >> 8) + 16 <= room; k += 16, p += 16 * step) {
        __m128i fraction = _mm_set1_epi16(static_cast<short>(p & 0xFF));
        __m128i picks = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(fraction, low_j), 8),
                                         _mm_srli_epi16(_mm_add_epi16(fraction, high_j), 8));
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + (p >> 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi8(bytes, picks));
    }
    gather_from(k, out, sample, count, position, step);
}

// The same, two rounds at once in the two halves of a 32-byte register.
__attribute__((target("avx2"))) void gather_avx2(u8* out, const u8* sample, u32 room, u32 count,
                                                  u32 position, u32 step) {
    const __m256i steps = _mm256_set1_epi16(static_cast<short>(step));
    const __m256i low_j = _mm256_mullo_epi16(_mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7), steps);
    const __m256i high_j = _mm256_add_epi16(low_j, _mm256_slli_epi16(steps, 3));
    u32 k = 0;
    u32 p = position;
    for (; k + 32 <= count && ((p + 16 * step) >> 8) + 16 <= room; k += 32, p += 32 * step) {
        u32 q = p + 16 * step;
        __m256i fraction = _mm256_inserti128_si256(_mm256_set1_epi16(static_cast<short>(p & 0xFF)),
                                                   _mm_set1_epi16(static_cast<short>(q & 0xFF)), 1);
        __m256i picks = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(fraction, low_j), 8),
                                            _mm256_srli_epi16(_mm256_add_epi16(fraction, high_j), 8));
        __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + (p >> 8)))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + (q >> 8))), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_shuffle_epi8(bytes, picks));
    }
    gather_ssse3(out + k, sample, room, count - k, p, step);
}

AddProducts widest_add_products() {
    return __builtin_cpu_supports("avx2") ? add_products_avx2 : add_products;
}

Gather shuffling_gather() {
    if (__builtin_cpu_supports("avx2")) return gather_avx2;
    if (__builtin_cpu_supports("ssse3")) return gather_ssse3;
    return gather_plain;
}

#else

void add_products(u8* sums, const u8* bytes, u32 count, u32 stride, int multiplier) {
    add_products_from(0, sums, bytes, count, stride, multiplier);
}

void clamp_sums(u8* out, const u8* sums, u32 count) { clamp_sums_from(0, out, sums, count); }

AddProducts widest_add_products() { return add_products; }

Gather shuffling_gather() { return gather_plain; }

#endif

// A shuffle picks among sixteen bytes in a row: steps up to 1.0.
constexpr u32 longest_shuffled_step = 256;

// wide_gather into plain memory. The stretch ends where the segment does,
// so a run whose 16-bit sample indices would wrap is left to the window form.
bool gather_into(u8* out, u16 count, u32 position, u32 step) {
    if (count == 0) return true;
    const u32 first = position >> 8;
    const unsigned long long last = (position + (count - 1ull) * step) >> 8;
    const u32 room = pc::far_a.room(static_cast<u16>(first));
    if (room < last - first + 1) return false;
    static const Gather shuffled = shuffling_gather();
    const Gather gather = step <= longest_shuffled_step ? shuffled : gather_plain;
    gather(out, pc::far_a.stretch(static_cast<u16>(first), room), room, count, position & 0xFF, step);
    return true;
}

}  // namespace

bool wide_add_products(u16 first, u16 count, u16 stride, u8 multiplier, u16 first_sum) {
    if (count == 0) return true;
    const u32 span = u32{stride} * (count - 1) + 1;
    const u32 sums_at = 2 * u32{first_sum};
    if (sums_at > 0xFFFF || pc::far_a.room(first) < span || pc::far_b.room(static_cast<u16>(sums_at)) < 2 * span)
        return false;
    static const AddProducts add = widest_add_products();
    add(pc::far_b.stretch(static_cast<u16>(sums_at), 2 * span), pc::far_a.stretch(first, span), count, stride,
        multiplier);
    return true;
}

bool wide_clamp_sums(u16 count, u16 to) {
    if (pc::far_a.room(0) < 2 * u32{count} || pc::far_b.room(to) < count) return false;
    clamp_sums(pc::far_b.stretch(to, count), pc::far_a.stretch(0, 2 * u32{count}), count);
    return true;
}

bool wide_gather(u16 to, u16 count, u32 position, u32 step) {
    if (count == 0) return true;
    return pc::far_b.room(to) >= count && gather_into(pc::far_b.stretch(to, count), count, position, step);
}

bool wide_tile(u16 to, u16 count, u16 pass, u32 loop_begin, u32 step) {
    if (count == 0) return true;
    if (pass == 0 || pc::far_b.room(to) < count) return false;
    u8* out = pc::far_b.stretch(to, count);
    u32 done = pass < count ? pass : count;
    if (!gather_into(out, static_cast<u16>(done), loop_begin, step)) return false;
    for (; done < count; done *= 2)  // a whole number of passes copied after themselves
        memcpy(out + done, out, done < count - done ? done : count - done);
    return true;
}
