// DOS's memory chain as the program sees it through int 21h 48h/49h/4Ah,
// and the reach of far windows over it.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace {
using machine::layout::psp;

struct Step {
    char op;  // 'a' allocate `arg` paragraphs, 'f' free the index-th block allocated
    u16 arg;
    u16 index;
    bool carry;
    u16 expect;  // segment (relative to the first free one) or error code
};

// Segments come out relative to the first block above the program's.
constexpr u16 first_free = machine::layout::program_mcb + 1 + machine::layout::program_paragraphs + 1;

TEST(DosMemory, FirstFitMergeAndRefusal) {
    machine::Machine m;
    const Step steps[] = {
        {'a', 100, 0, false, 0},    // block 0 at the start of free memory
        {'a', 50, 0, false, 101},   // block 1 right after block 0 and its header
        {'a', 10, 0, false, 152},   // block 2
        {'f', 0, 0, false, 0},      // block 0 freed: a 100-paragraph hole
        {'a', 120, 0, false, 163},  // too big for the hole: after block 2
        {'a', 100, 0, false, 0},    // exactly fits the hole
        {'f', 0, 4, false, 0},      // free it again, and block 1 next to it
        {'f', 1, 1, false, 0},
        {'a', 151, 0, false, 0},    // the two free neighbours merged: 100 + 1 + 50
        {'a', 0xFFFF, 0, true, 8},  // more than there is: refused, no partial block
    };
    std::vector<u16> blocks;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.op << " " << s.arg);
        pc::DosResult r{};
        if (s.op == 'a') r = pc::dos_allocate_memory(s.arg);
        if (s.op == 'f') r = pc::dos_free_memory(blocks[s.index]);
        ASSERT_EQ(r.carry, s.carry);
        if (s.carry) {
            EXPECT_EQ(r.ax, s.expect);
        } else if (s.op == 'a') {
            EXPECT_EQ(r.ax, first_free + s.expect);
            blocks.push_back(r.ax);
        }
    }
}

TEST(DosMemory, RefusalReportsLargestFreeBlock) {
    machine::Machine m;
    u16 total = u16(0xA000 - first_free);
    machine::MemoryResult r = m.dos_memory().allocate(u16(total + 1), psp);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, machine::dos_error::not_enough_memory);
    EXPECT_EQ(r.bx, total);
    EXPECT_FALSE(m.dos_memory().allocate(total, psp).carry);  // all of it is fine
    EXPECT_TRUE(m.dos_memory().allocate(1, psp).carry);
}

TEST(DosMemory, SmallMemoryRefusesFrameBuffers) {
    struct Case {
        unsigned kb;
        int buffers;  // 4000-paragraph blocks that fit
    };
    const Case cases[] = {{640, 9}, {200, 2}, {131, 1}, {130, 0}, {69, 0}, {10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kb);
        machine::Machine m(machine::MachineConfig{c.kb});
        int got = 0;
        while (!pc::dos_allocate_memory(4000).carry) ++got;
        EXPECT_EQ(got, c.buffers);
    }
}

TEST(DosMemory, ChainIsInMemory) {
    machine::Machine m;
    u16 seg = pc::dos_allocate_memory(0x20).ax;
    const u8* mcb = m.memory() + (u32(seg - 1) << 4);
    EXPECT_EQ(mcb[0], 'M');
    EXPECT_EQ(mcb[1] | mcb[2] << 8, psp);
    EXPECT_EQ(mcb[3] | mcb[4] << 8, 0x20);
    const u8* rest = mcb + (0x21 << 4);
    EXPECT_EQ(rest[0], 'Z');
    EXPECT_EQ(rest[1] | rest[2] << 8, 0);
    const u8* own = m.memory() + (u32(machine::layout::program_mcb) << 4);
    EXPECT_EQ(own[1] | own[2] << 8, psp);
    EXPECT_EQ(own[3] | own[4] << 8, machine::layout::program_paragraphs);
}

TEST(DosMemory, ResizeGrowsIntoFreeSpaceAndShrinks) {
    machine::Machine m;
    machine::DosMemory& dos = m.dos_memory();
    u16 a = dos.allocate(10, psp).ax;
    u16 b = dos.allocate(10, psp).ax;
    EXPECT_TRUE(dos.resize(a, 11).carry);           // b is in the way
    EXPECT_EQ(dos.resize(a, 11).bx, 10);
    EXPECT_FALSE(dos.resize(b, 1000).carry);        // free memory follows b
    EXPECT_FALSE(dos.resize(b, 5).carry);           // and gives it back
    EXPECT_EQ(dos.allocate(4, psp).ax, b + 6);      // the cut-off tail is free
    EXPECT_TRUE(dos.release(0x1234).carry);         // not a block
    EXPECT_EQ(dos.release(0x1234).ax, machine::dos_error::invalid_block);
}

TEST(FarWindow, ReachFollowsBlocks) {
    machine::Machine m;
    u16 block = pc::dos_allocate_memory(4000).ax;
    u16 big = pc::dos_allocate_memory(0x2000).ax;
    u16 freed = pc::dos_allocate_memory(16).ax;
    pc::dos_free_memory(freed);
    struct Case {
        u16 segment;
        u32 limit;
    };
    const Case cases[] = {
        {0x0000, 1024},             // vector table
        {0xA000, 65536},            // video memory
        {psp, 65536},               // the program's own segment
        {block, 64000},             // a block: to its end
        {u16(block + 10), 63840},   // inside a block: the rest of it
        {big, 65536},               // a bigger block: one segment's worth
        {freed, 0},                 // free memory
        {u16(block - 1), 0},        // an arena header
        {0x0040, 0},                // BIOS data: not the program's
        {0xB800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        pc::far_a.set(c.segment);
        EXPECT_EQ(pc::far_a.state.limit, c.limit);
    }
}

TEST(FarWindow, ALimitFollowsTheBlockThroughFreeAndReallocation) {
    machine::Machine m;
    u16 block = pc::dos_allocate_memory(100).ax;
    pc::far_a.set(block);
    EXPECT_EQ(pc::far_a.state.limit, 1600u);
    pc::dos_free_memory(block);
    ASSERT_EQ(pc::dos_allocate_memory(50).ax, block);  // first fit: the same place, smaller
    pc::far_a.set(block);
    EXPECT_EQ(pc::far_a.state.limit, 800u);
}

TEST(FarWindow, AccessesAreLittleEndianIntoMemory) {
    machine::Machine m;
    u16 block = pc::dos_allocate_memory(1).ax;
    pc::far_b.set(block);
    pc::far_b.write32(3, 0x11223344);
    EXPECT_EQ(m.read8((u32(block) << 4) + 3), 0x44);
    EXPECT_EQ(pc::far_b.read16(4), 0x2233);
    EXPECT_EQ(pc::far_b.read8(6), 0x11);
}

using FarWindowDeathTest = testing::Test;

TEST(FarWindowDeathTest, AccessPastABlockStopsTheRun) {
    machine::Machine m;
    u16 block = pc::dos_allocate_memory(4000).ax;
    pc::far_a.set(block);
    pc::far_a.write32(63996, 0);  // the last unit is fine
    EXPECT_DEATH(pc::far_a.write32(63998, 0), "outside a block.*offset F9FE size 4.*64000");
    EXPECT_DEATH(pc::far_a.read8(1024 * 63), "outside a block");
    pc::dos_free_memory(block);
    pc::far_b.set(block);  // a freed block reaches nothing any more
    EXPECT_DEATH(pc::far_b.read8(0), "reaches 0 bytes");
}
}  // namespace
