// The host forms of the player's hot loops, taken where pc::wide_loops()
// says so. Each reaches its stretches of the blocks as plain memory,
// through one check of the window for a whole stretch instead of one per
// byte, in loops the host's vector registers work through 16 or 32 bytes a
// round, and writes exactly the bytes the window form writes. Each returns
// false, having written nothing, where a stretch does not lie inside its
// block within 64 KB of the window's segment: the window form takes that
// pass, wrapping its 16-bit offsets or faulting as it always does.
// Defined for the software PC only (player/host/).
#pragma once
#include "pc/types.h"

// sums[first_sum + k × stride] += (source[first + k × stride] × multiplier) >> 8
// for k < count, the source bytes signed: far_a on the source, far_b on the
// accumulator of 16-bit sums.
bool wide_add_products(u16 first, u16 count, u16 stride, u8 multiplier, u16 first_sum);
// out[to + k] = clamp(sums[k], -128, 127) + 128 for k < count: far_a on the
// accumulator, far_b on the output.
bool wide_clamp_sums(u16 count, u16 to);
// out[k] = sample[(position + k × step) >> 8] for k < count (24.8 positions,
// no wrap past 2^32): far_a on the sample, far_b on the render block, out
// from `to` on.
bool wide_gather(u16 to, u16 count, u32 position, u32 step);
// out[to + k] = sample[(loop_begin + (k mod pass) × step) >> 8] for k < count:
// passes through a loop, each from its start, the first gathered and the
// others copied from it; far_a and far_b as for wide_gather.
bool wide_tile(u16 to, u16 count, u16 pass, u32 loop_begin, u32 step);
