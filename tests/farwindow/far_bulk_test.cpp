// Bulk moves through the far windows reach exactly the bytes of the single
// accesses they stand for, and stop the run at a block's end like them.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"

namespace {

// A block of `paragraphs` filled with the byte pattern i & 0xFF.
u16 patterned_block(u16 paragraphs) {
    u16 block = pc::dos_allocate_memory(paragraphs).ax;
    pc::far_a.set(block);
    for (u32 i = 0; i < u32{paragraphs} * 16; ++i) pc::far_a.write8(u16(i), u8(i));
    return block;
}

TEST(FarBulk, FillStoresWholeWordsAndNothingElse) {
    machine::Machine m;
    u16 block = patterned_block(4);
    pc::far_a.set(block);
    pc::far_a.fill32(3, 0x80818283, 5);  // bytes 3..22, unaligned
    pc::far_a.fill32(40, 0xFFFFFFFF, 0);  // nothing
    pc::far_a.fill8(45, 0x9A, 3);
    pc::far_a.fill8(50, 0x9B, 0);  // nothing
    EXPECT_EQ(pc::far_a.read8(2), 2);
    for (u16 i = 3; i < 23; i += 4) EXPECT_EQ(pc::far_a.read32(i), 0x80818283u) << i;
    EXPECT_EQ(pc::far_a.read8(23), 23);
    EXPECT_EQ(pc::far_a.read8(40), 40);
    EXPECT_EQ(pc::far_a.read32(44), 0x9A9A9A2Cu);
    EXPECT_EQ(pc::far_a.read8(48), 48);
    EXPECT_EQ(pc::far_a.read8(50), 50);
}

TEST(FarBulk, PairReadsTwoBytesFirstLow) {
    machine::Machine m;
    u16 block = patterned_block(4);
    pc::far_b.set(block);
    EXPECT_EQ(pc::far_b.read8_pair(7, 2), 0x0207);
    EXPECT_EQ(pc::far_b.read8_pair<10>(u16(-3), 50), 0x3C07);  // offsets wrap at 64 KB, as on DOS
}

TEST(FarBulk, DisplacedAccessesReachTheSum) {
    machine::Machine m;
    u16 block = patterned_block(4);
    pc::far_a.set(block);
    pc::far_a.write8<3>(10, 0xA1);
    pc::far_a.write16<320>(u16(-300), 0xB2C3);  // wraps to 20, as on DOS
    pc::far_a.write32<1>(30, 0xD4E5F607);
    EXPECT_EQ(pc::far_a.read32(12), 0x0F0EA10Cu);
    EXPECT_EQ(pc::far_a.read32(20), 0x1716B2C3u);
    EXPECT_EQ(pc::far_a.read32(31), 0xD4E5F607u);
    EXPECT_EQ(pc::far_a.read8(30), 30);
    EXPECT_EQ(pc::far_a.read8(35), 35);
    EXPECT_EQ(pc::far_a.read32<1>(30), 0xD4E5F607u);
    EXPECT_EQ(pc::far_a.read32<310>(u16(-300)), 0xA10C0B0Au);  // 10..13, wrapped
}

TEST(FarBulk, MovesToAndFromProgramDataKeepEveryByte) {
    machine::Machine m;
    u16 block = pc::dos_allocate_memory(4).ax;
    pc::far_b.set(block);
    for (u16 count : {0, 1, 3, 4, 7, 33}) {  // whole words, and the bytes after them
        SCOPED_TRACE(count);
        for (u16 i = 0; i < 64; ++i) pc::far_b.write8(i, u8(i));
        std::vector<u8> near(count + 1, 0xEE);
        pc::far_b.read_bytes(5, near.data(), count);
        for (u16 i = 0; i < count; ++i) EXPECT_EQ(near[i], 5 + i);
        EXPECT_EQ(near[count], 0xEE);
        for (u8& b : near) b = static_cast<u8>(~b);
        pc::far_b.write_bytes(10, near.data(), count);
        for (u16 i = 0; i < count; ++i) EXPECT_EQ(pc::far_b.read8(10 + i), u8(~(5 + i)));
        EXPECT_EQ(pc::far_b.read8(9), 9);
        EXPECT_EQ(pc::far_b.read8(10 + count), 10 + count);
    }
}

TEST(FarBulk, CopyGoesFromWindowAToWindowB) {
    machine::Machine m;
    u16 from = patterned_block(4000);
    u16 to = pc::dos_allocate_memory(4000).ax;
    pc::far_a.set(from);
    pc::far_b.set(to);
    pc::far_b.write16(0, 0xAAAA);
    pc::far_b.write32(63898, 0x12345678);
    pc::far_copy32(100, 2, 15974);  // bytes 100..63995 to 2..63897
    EXPECT_EQ(pc::far_b.read16(0), 0xAAAA);
    EXPECT_EQ(pc::far_b.read8(2), 100);
    EXPECT_EQ(pc::far_b.read8(1000), u8(1098));
    EXPECT_EQ(pc::far_b.read8(63897), u8(63995));
    EXPECT_EQ(pc::far_b.read32(63898), 0x12345678u);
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
}

}  // namespace
