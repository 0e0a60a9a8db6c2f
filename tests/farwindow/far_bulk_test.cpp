// The far windows on the software PC: the cases both machines run reach
// exactly the bytes they stand for, and a bulk move past a block's end
// stops the run as a single access does.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "tests/farwindow/far_cases.h"

namespace {

// Every case of the table SEAMTEST.COM runs on real DOS, each on a fresh
// machine.
TEST(FarWindows, CasesOfBothMachines) {
    for (const far_cases::Case& c : far_cases::cases) {
        machine::Machine m;
        u16 a = pc::dos_allocate_memory(far_cases::block_paragraphs).ax;
        u16 b = pc::dos_allocate_memory(far_cases::block_paragraphs).ax;
        far_cases::prepare(a, b);
        EXPECT_TRUE(c.run(a, b)) << c.name;
    }
}

using FarBulkDeathTest = testing::Test;

TEST(FarBulkDeathTest, MovesPastABlockStopTheRun) {
    machine::Machine m;
    u16 block = pc::dos_allocate_memory(4000).ax;  // 64000 bytes
    u16 other = pc::dos_allocate_memory(1).ax;     // 16 bytes
    u8 near[32] = {};
    pc::far_a.set(block);
    pc::far_b.set(other);
    pc::far_a.fill32(63996, 0, 1);  // the last word is fine
    pc::far_b.read_bytes(0, near, 16);
    EXPECT_DEATH(pc::far_a.fill32(63998, 0, 1), "outside a block.*offset F9FE size 4");
    EXPECT_DEATH(pc::far_a.fill32(0, 0, 16001), "outside a block.*size 64004");
    pc::far_a.fill8(63999, 0, 1);
    EXPECT_DEATH(pc::far_a.fill8(63999, 0, 2), "outside a block.*offset F9FF size 2");
    EXPECT_DEATH(pc::far_b.read_bytes(1, near, 16), "outside a block");
    EXPECT_DEATH(pc::far_b.write_bytes(0, near, 17), "outside a block");
    EXPECT_DEATH(pc::far_move32<1>(63992, 0, 3), "outside a block");  // the source runs out
    EXPECT_DEATH(pc::far_move32<1>(0, 4, 4), "outside a block");      // the destination does
    // Rows of runs in a block of 32 bytes: a run's list at 0, the rows at
    // 8, the table at 20.
    pc::far_b.set(pc::dos_allocate_memory(2).ax);
    pc::far_b.write32(0, pc::fill_run_entry(0, 1, 0x11));
    pc::far_b.write32(4, pc::fill_runs_end);
    pc::far_b.write32(8, pc::fill_row_entry(0, 20));
    pc::far_b.write32(12, pc::fill_row_entry(pc::fill_rows_end, 0));
    pc::far_b.write32(20, 0xFA000202);  // the run from 0202h to 64000 fits
    pc::far_fill_rows(8);
    pc::far_b.write32(20, 0xFA010202);
    EXPECT_DEATH(pc::far_fill_rows(8), "outside a block.*offset 0202 size 63487");  // one past the block
    pc::far_b.write32(0, pc::fill_run_entry(0, 7, 0x11));
    EXPECT_DEATH(pc::far_fill_rows(8), "outside a block");  // entry 7 lies past the table's block
    pc::far_b.write32(8, pc::fill_row_entry(24, 20));
    pc::far_b.write32(24, pc::fill_run_entry(0, 0, 0x11));  // empty runs up to the block's end
    pc::far_b.write32(28, pc::fill_run_entry(0, 0, 0x11));
    EXPECT_DEATH(pc::far_fill_rows(8), "outside a block.*offset 0020 size 4");  // a list without its end
}

}  // namespace
