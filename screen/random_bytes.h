// The generator's state held as two separate bytes, for callers that draw
// many random values in a row: the 16-bit build then keeps each byte in a
// register of its own and does each add as an add and an add-with-carry,
// instead of taking the state apart and putting it together at every step.
#pragma once
#include "pc/types.h"

// One mixing step of the generator (random_step in screen/starfield.h
// takes and gives the state as one word): 1234 added to the state, the low
// byte XORed with the high one, the high byte rotated left by one, 4321
// added, the low byte rotated right by one and XORed into the high one.
inline void random_step_bytes(u8& low, u8& high) {
    u8 sum;
    bool carry = __builtin_add_overflow(low, u8{0xD2}, &sum);  // 1234 = 0x04D2
    high = static_cast<u8>(high + 0x04 + carry);
    low = static_cast<u8>(sum ^ high);
    // The high byte is rotated where it is added to, which spares GCC a copy.
    carry = __builtin_add_overflow(low, u8{0xE1}, &sum);  // 4321 = 0x10E1
    high = static_cast<u8>((high << 1 | high >> 7) + 0x10 + carry);
    low = static_cast<u8>(sum >> 1 | sum << 7);
    high = static_cast<u8>(high ^ low);
}

// The state modulo 255 without a division, but for one value: 255 stands
// for 0. 256 leaves 1 modulo 255, so the state is congruent to the sum of
// its bytes, and a carry out of that sum (worth 256) folds back in as 1;
// the fold is 0 for the state 0 and 1..255 for every other state.
inline u8 random_bytes_fold255(u8 low, u8 high) {
    u8 sum;
    bool carry = __builtin_add_overflow(low, high, &sum);
    return static_cast<u8>(sum + carry);
}

// The state modulo 255: the fold with its 255 turned into 0, without a
// branch. Adding 1 carries out of the byte only for 255; adding 255 and
// that carry then gives 0 for it and leaves every other fold as it was.
inline u8 random_bytes_mod255(u8 low, u8 high) {
    u8 fold = random_bytes_fold255(low, high);
    u8 plus_one;
    bool wrapped = __builtin_add_overflow(fold, u8{1}, &plus_one);
    return static_cast<u8>(plus_one + 0xFF + wrapped);
}
