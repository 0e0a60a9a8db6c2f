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
    EXPECT_DEATH(pc::far_copy32(63992, 0, 3), "outside a block");  // the source runs out
    EXPECT_DEATH(pc::far_copy32(0, 4, 4), "outside a block");      // the destination does
    pc::far_b.write32(0, 0 | 1 << 8 | 0x11 << 16);
    pc::far_b.write32(4, 0xFA000202);  // the table from 4 on: the run from 0202h to 64000 fits
    pc::far_fill_runs(0, 1, 4);
    pc::far_b.write32(4, 0xFA010202);
    EXPECT_DEATH(pc::far_fill_runs(0, 1, 4), "outside a block.*offset 0202 size 63487");  // one past the block
    pc::far_b.write32(0, 0 | 7 << 8 | 0x11 << 16);
    EXPECT_DEATH(pc::far_fill_runs(0, 1, 4), "outside a block");  // entry 7 lies past the table's block
}

}  // namespace
