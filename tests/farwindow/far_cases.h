// The far windows' cases, one table for both machines: the software PC's
// test (far_bulk_test.cpp) and SEAMTEST.COM on real DOS run the same
// cases. Each gets two blocks of 64000 bytes, `a` holding the pattern
// i & 0xFF and `b` zeros, and says whether every access reached exactly
// the bytes it stands for. Freestanding: nothing beyond the seam.
#pragma once
#include "pc/pc.h"

namespace far_cases {

constexpr u16 block_paragraphs = 4000;
constexpr u16 block_bytes = 64000;

// Fills the two blocks as every case expects them.
inline void prepare(u16 a, u16 b) {
    pc::far_a.set(a);
    pc::far_b.set(b);
    for (u16 i = 0; i < block_bytes; i = static_cast<u16>(i + 4)) {
        pc::far_a.write32(i, 0x03020100u + 0x04040404u * (i / 4 % 64));
        pc::far_b.write32(i, 0);
    }
}

inline bool fill_stores_whole_words_and_nothing_else(u16 a, u16) {
    pc::far_a.set(a);
    pc::far_a.fill32(3, 0x80818283, 5);   // bytes 3..22, unaligned
    pc::far_a.fill32(40, 0xFFFFFFFF, 0);  // nothing
    pc::far_a.fill8(45, 0x9A, 3);
    pc::far_a.fill8(50, 0x9B, 0);  // nothing
    pc::far_a.fill8(63993, 0x5A, 3);  // at the block's end
    bool same = pc::far_a.read8(2) == 2 && pc::far_a.read8(23) == 23;
    for (u16 i = 3; i < 23; i = static_cast<u16>(i + 4)) same = same && pc::far_a.read32(i) == 0x80818283u;
    return same && pc::far_a.read8(40) == 40 && pc::far_a.read32(44) == 0x9A9A9A2Cu &&
           pc::far_a.read8(48) == 48 && pc::far_a.read8(50) == 50 &&
           pc::far_a.read32(63992) == (0x5A5A5A00u | u8(63992)) && pc::far_a.read8(63996) == u8(63996);
}

inline bool words_written_through_one_window_read_through_the_other(u16, u16 b) {
    pc::far_a.set(b);
    pc::far_b.set(b);
    for (u16 i = 0; i < block_bytes; i = static_cast<u16>(i + 4)) pc::far_a.write32(i, 0x01020304u * i);
    bool same = true;
    for (u16 i = 0; i < block_bytes && same; i = static_cast<u16>(i + 4)) same = pc::far_b.read32(i) == 0x01020304u * i;
    same = same && pc::far_b.read8(1) == 0 && pc::far_b.read16(5) == 0x080C;
    pc::far_a.write16(63997, 0xBEEF);  // unaligned, at the block's end
    return same && pc::far_b.read8(63997) == 0xEF && pc::far_b.read8(63998) == 0xBE;
}

inline bool pair_reads_two_bytes_first_low(u16 a, u16) {
    pc::far_b.set(a);
    return pc::far_b.read8_pair(7, 2) == 0x0207 &&
           pc::far_b.read8_pair<10>(u16(-3), 50) == 0x3C07 &&  // offsets wrap at 64 KB
           pc::far_b.read8_pair<2>(63995, 63996) == u16(u8(63998) << 8 | u8(63997));
}

inline bool displaced_accesses_reach_the_sum(u16 a, u16) {
    pc::far_a.set(a);
    pc::far_a.write8<3>(10, 0xA1);
    pc::far_a.write16<320>(u16(-300), 0xB2C3);  // wraps to 20
    pc::far_a.write32<1>(30, 0xD4E5F607);
    pc::far_a.write16<2000>(60000, 0x1234);  // at 62000
    return pc::far_a.read32(12) == 0x0F0EA10Cu && pc::far_a.read32(20) == 0x1716B2C3u &&
           pc::far_a.read32(31) == 0xD4E5F607u && pc::far_a.read8(30) == 30 && pc::far_a.read8(35) == 35 &&
           pc::far_a.read32<1>(30) == 0xD4E5F607u &&
           pc::far_a.read32<310>(u16(-300)) == 0xA10C0B0Au &&  // 10..13, wrapped
           pc::far_a.read16(62000) == 0x1234 && (pc::far_a.read32<2000>(60000) & 0xFFFF) == 0x1234;
}

inline bool moves_to_and_from_program_data_keep_every_byte(u16, u16 b) {
    pc::far_b.set(b);
    constexpr u16 counts[] = {0, 1, 3, 4, 7, 33};  // whole words, and the bytes after them
    bool same = true;
    for (u16 count : counts) {
        for (u16 i = 0; i < 64; ++i) pc::far_b.write8(i, u8(i));
        u8 near[34];
        for (u8& n : near) n = 0xEE;
        pc::far_b.read_bytes(5, near, count);
        for (u16 i = 0; i < count; ++i) same = same && near[i] == 5 + i;
        same = same && near[count] == 0xEE;
        for (u8& n : near) n = static_cast<u8>(~n);
        pc::far_b.write_bytes(10, near, count);
        for (u16 i = 0; i < count; ++i) same = same && pc::far_b.read8(static_cast<u16>(10 + i)) == u8(~(5 + i));
        same = same && pc::far_b.read8(9) == 9 && pc::far_b.read8(static_cast<u16>(10 + count)) == 10 + count;
    }
    return same;
}

// a holds i & 0xFF at i (prepare).
inline bool move_goes_from_window_a_to_window_b_and_leaves_a_zero(u16 a, u16 b) {
    pc::far_a.set(a);
    pc::far_b.set(b);
    pc::far_b.write16(0, 0xAAAA);
    pc::far_b.write32(63842, 0x12345678);
    pc::far_move32<40>(100, 2, 0);      // nothing
    pc::far_move32<40>(100, 2, 15960);  // bytes 100..63939 to 2..63841, in 399 pieces
    bool zeroed = true;
    for (u16 i = 100; i < 63940 && zeroed; ++i) zeroed = pc::far_a.read8(i) == 0;
    return zeroed && pc::far_a.read8(99) == 99 && pc::far_a.read8(63940) == u8(63940) &&
           pc::far_b.read16(0) == 0xAAAA && pc::far_b.read8(2) == 100 && pc::far_b.read8(1000) == u8(1098) &&
           pc::far_b.read8(63841) == u8(63939) && pc::far_b.read32(63842) == 0x12345678u;
}

// Rows of runs listed in b fill a between their tables' entries; the
// first table lies high in b, so that its far entries need the whole
// offset, and each row reads its own table.
inline bool rows_fill_between_their_tables_entries(u16 a, u16 b) {
    pc::far_b.set(b);
    constexpr u16 table = 63400;  // entry 200 at 63800
    constexpr u16 second_table = 1000;
    const u16 bounds[][2] = {{0, 10}, {1, 12}, {2, 12}, {3, 20}, {4, 63998}, {5, 64000}, {200, 30}, {201, 33}};
    for (const auto& e : bounds) pc::far_b.write16(static_cast<u16>(table + 2 * e[0]), e[1]);
    pc::far_b.write32(second_table, 40 | 42u << 16);  // entries 0 and 1
    const u32 runs[] = {
        pc::fill_run_entry(0, 1, 0x11),      // 10..11
        pc::fill_run_entry(1, 2, 0x22),      // none: from 12 to 12
        pc::fill_run_entry(2, 3, 0x33),      // 12..19
        pc::fill_run_entry(200, 201, 0x55),  // 30..32
        pc::fill_run_entry(4, 5, 0x44),      // 63998..63999, the block's last bytes
        pc::fill_runs_end,
        pc::fill_runs_end,                   // an empty row's list
        pc::fill_run_entry(0, 1, 0x66),      // 40..41 by the second table
        pc::fill_runs_end,
    };
    for (u16 k = 0; k < 9; ++k) pc::far_b.write32(static_cast<u16>(100 + 4 * k), runs[k]);
    const u32 rows[] = {pc::fill_row_entry(124, table), pc::fill_row_entry(100, table),
                        pc::fill_row_entry(128, second_table), pc::fill_row_entry(pc::fill_rows_end, 0)};
    for (u16 k = 0; k < 4; ++k) pc::far_b.write32(static_cast<u16>(200 + 4 * k), rows[k]);
    pc::far_a.set(a);
    pc::far_fill_rows(212);  // no rows
    pc::far_fill_rows(200);
    bool same = true;
    for (u16 i = 0; i < block_bytes && same; ++i) {
        u8 expected = static_cast<u8>(i);
        if (i >= 10 && i < 12) expected = 0x11;
        if (i >= 12 && i < 20) expected = 0x33;
        if (i >= 30 && i < 33) expected = 0x55;
        if (i >= 40 && i < 42) expected = 0x66;
        if (i >= 63998) expected = 0x44;
        same = pc::far_a.read8(i) == expected;
    }
    return same;
}

struct Case {
    const char* name;
    bool (*run)(u16 a, u16 b);
};

inline constexpr Case cases[] = {
    {"far fills store whole words and nothing else", fill_stores_whole_words_and_nothing_else},
    {"far words written through one window read through the other",
     words_written_through_one_window_read_through_the_other},
    {"far pair reads two bytes, the first low", pair_reads_two_bytes_first_low},
    {"far displaced accesses reach the sum", displaced_accesses_reach_the_sum},
    {"far moves to and from program data keep every byte", moves_to_and_from_program_data_keep_every_byte},
    {"far move goes from window a to window b and leaves a zero", move_goes_from_window_a_to_window_b_and_leaves_a_zero},
    {"far runs fill between their table's entries", rows_fill_between_their_tables_entries},
};

}  // namespace far_cases
