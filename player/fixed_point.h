// 24.8 fixed-point helpers of the mixer, in 32-bit arithmetic only (no
// 64-bit types, so no runtime helpers on a 16-bit build). Interrupt-safe.
#pragma once
#include "pc/types.h"

constexpr int fraction_bits = 8;
constexpr u32 fixed_one = u32{1} << fraction_bits;

// floor(a × 256 / b) from the 40-bit dividend, low 32 bits of the quotient;
// 0 when b is 0.
u32 fixed_div(u32 a, u32 b);
// The 64-bit signed product a × b shifted right by 8 (arithmetic), low 32 bits.
i32 fixed_mul(i32 a, i32 b);
