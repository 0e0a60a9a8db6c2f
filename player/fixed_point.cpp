#include "player/fixed_point.h"

namespace {

// The 64-bit product of two 32-bit magnitudes as two 32-bit halves.
struct Wide {
    u32 high;
    u32 low;
};

Wide multiply_wide(u32 a, u32 b) {
    u32 a_low = a & 0xFFFF, a_high = a >> 16;
    u32 b_low = b & 0xFFFF, b_high = b >> 16;
    u32 low = a_low * b_low;
    u32 middle_1 = a_high * b_low;
    u32 middle_2 = a_low * b_high;
    u32 high = a_high * b_high;
    u32 middle = (low >> 16) + (middle_1 & 0xFFFF) + (middle_2 & 0xFFFF);
    high += (middle_1 >> 16) + (middle_2 >> 16) + (middle >> 16);
    low = (low & 0xFFFF) | (middle << 16);
    return Wide{high, low};
}

Wide negate(Wide w) {
    u32 low = ~w.low + 1;
    u32 high = ~w.high + (low == 0 ? 1 : 0);
    return Wide{high, low};
}

u32 magnitude(i32 v) { return v < 0 ? 0 - static_cast<u32>(v) : static_cast<u32>(v); }

}  // namespace

u32 fixed_div(u32 a, u32 b) {
    if (b == 0) return 0;
    if (a == b) return fixed_one;  // the mixer's usual case: equal rates
    u32 quotient = a / b;
    u32 remainder = a % b;
    // The fraction bits in one division while the remainder, below b, has
    // room for them: the same bits as the long division below.
    if (b <= u32{1} << (32 - fraction_bits))
        return quotient << fraction_bits | (remainder << fraction_bits) / b;
    // Eight more quotient bits, one per fraction bit of the dividend; a bit
    // shifted out of the remainder means it is at least b.
    for (int i = 0; i < fraction_bits; ++i) {
        bool carry = (remainder >> 31) != 0;
        remainder <<= 1;
        quotient <<= 1;
        if (carry || remainder >= b) {
            remainder -= b;
            quotient |= 1;
        }
    }
    return quotient;
}

i32 fixed_mul(i32 a, i32 b) {
    if (b == static_cast<i32>(fixed_one)) return a;  // a × 256 shifted back by 8
    Wide product = multiply_wide(magnitude(a), magnitude(b));
    if ((a < 0) != (b < 0)) product = negate(product);
    return static_cast<i32>((product.low >> fraction_bits) | (product.high << (32 - fraction_bits)));
}
