// The 8259 pair and interrupt delivery: masks, priority, end of interrupt,
// the cascade, the vector table, and what a handler sees.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace {
using ::pic::master_command;
using ::pic::master_mask;
using ::pic::slave_command;
using ::pic::slave_mask;

std::vector<int> taken;  // vectors the handlers saw, in order
bool send_eoi = true;
u16 window_seen = 0;

void eoi_for(int vector) {
    if (!send_eoi) return;
    if (vector >= 0x70) pc::out8(slave_command, 0x20);
    pc::out8(master_command, 0x20);
}
template <int Vector>
void handler() {
    taken.push_back(Vector);
    window_seen = pc::far_a.state.segment;
    pc::far_a.set(0);  // a handler may use the windows freely
    eoi_for(Vector);
}

template <int Vector>
void hook(machine::Machine& m) {
    m.set_vector(u8(Vector), pc::interrupt_entry(handler<Vector>));
}

class Interrupts : public testing::Test {
protected:
    void SetUp() override {
        taken.clear();
        send_eoi = true;
    }
    machine::Machine m;
};

TEST_F(Interrupts, MaskedRequestWaitsUntilUnmasked) {
    hook<0x0F>(m);
    ASSERT_EQ(pc::in8(master_mask) & 0x80, 0x80);  // the BIOS leaves line 7 masked
    m.raise_irq(7);
    pc::in8(0x300);
    EXPECT_TRUE(taken.empty());
    pc::out8(master_mask, u8(pc::in8(master_mask) & ~0x80));
    EXPECT_EQ(taken, std::vector<int>{0x0F});  // right after the unmasking write
    EXPECT_EQ(m.pic().master.isr(), 0);
}

TEST_F(Interrupts, InterruptFlagHoldsDeliveryUntilEnabled) {
    hook<0x0B>(m);
    hook<0x0D>(m);
    pc::out8(master_mask, 0x00);
    pc::disable_interrupts();
    m.raise_irq(5);
    m.raise_irq(3);
    pc::in8(0x300);
    EXPECT_TRUE(taken.empty());
    pc::enable_interrupts();
    EXPECT_EQ(taken, (std::vector<int>{0x0B, 0x0D}));  // line 3 before line 5
}

TEST_F(Interrupts, NoEndOfInterruptBlocksTheLineAndBelow) {
    hook<0x0B>(m);
    hook<0x0D>(m);
    pc::out8(master_mask, 0x00);
    send_eoi = false;
    m.raise_irq(3);
    pc::in8(0x300);
    m.raise_irq(5);  // lower priority than 3, still in service
    m.raise_irq(3);  // the same line again
    pc::in8(0x300);
    EXPECT_EQ(taken, std::vector<int>{0x0B});
    EXPECT_EQ(m.pic().master.isr(), 0x08);
    send_eoi = true;
    pc::out8(master_command, 0x20);  // non-specific EOI
    EXPECT_EQ(taken, (std::vector<int>{0x0B, 0x0B, 0x0D}));
}

TEST_F(Interrupts, LinesReachTheirVectors) {
    hook<0x08>(m), hook<0x09>(m), hook<0x0B>(m), hook<0x0C>(m);
    hook<0x70>(m), hook<0x72>(m), hook<0x77>(m), hook<0x0A>(m);
    pc::out8(master_mask, 0x00);
    pc::out8(slave_mask, 0x00);
    struct Case {
        int line;
        int vector;
    };
    const Case cases[] = {
        {0, 0x08}, {1, 0x09}, {3, 0x0B}, {4, 0x0C},
        {8, 0x70}, {10, 0x72}, {15, 0x77},
        {2, 0x0A},  // the bus's IRQ 2 arrives on line 9; the BIOS passes it on as 0Ah
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        taken.clear();
        m.raise_irq(c.line);
        pc::in8(0x300);
        EXPECT_EQ(taken, std::vector<int>{c.vector});
        EXPECT_EQ(m.pic().master.isr(), 0);
        EXPECT_EQ(m.pic().slave.isr(), 0);
    }
}

TEST_F(Interrupts, SlaveWaitsBehindItsMaskAndTheCascade) {
    hook<0x72>(m);
    pc::out8(slave_mask, 0xFF);
    m.raise_irq(10);
    pc::in8(0x300);
    EXPECT_TRUE(taken.empty());
    pc::out8(master_mask, 0xFF);  // cascade line closed on the master
    pc::out8(slave_mask, 0x00);
    EXPECT_TRUE(taken.empty());
    pc::out8(master_mask, 0x00);
    EXPECT_EQ(taken, std::vector<int>{0x72});
}

TEST_F(Interrupts, HandlerRunsWithFlagClearAndWindowsRestored) {
    hook<0x0B>(m);
    pc::out8(master_mask, 0x00);
    u16 block = pc::dos_allocate_memory(16).ax;
    pc::far_a.set(block);
    m.raise_irq(3);
    pc::in8(0x300);
    EXPECT_EQ(taken, std::vector<int>{0x0B});
    EXPECT_EQ(window_seen, block);
    EXPECT_EQ(pc::far_a.state.segment, block);  // the handler's set(0) is undone
    EXPECT_EQ(pc::far_a.state.limit, 256u);
    EXPECT_TRUE(m.interrupt_flag());
}

TEST_F(Interrupts, HandlerPortAccessesAreTraced) {
    hook<0x0B>(m);
    pc::out8(master_mask, 0xF7);
    char* text = nullptr;
    size_t size = 0;
    std::FILE* trace = open_memstream(&text, &size);
    m.set_port_trace(trace);
    m.raise_irq(3);
    pc::in8(0x300);
    m.set_port_trace(nullptr);
    std::fclose(trace);
    EXPECT_STREQ(text, "2 in 0300 FF\n3 out 0020 20\n");
    free(text);
}

TEST_F(Interrupts, VectorServicesAndDirectWritesAgree) {
    pc::FarAddress entry = pc::interrupt_entry(handler<0x0F>);
    EXPECT_EQ(pc::interrupt_entry(handler<0x0F>).offset, entry.offset);  // same handler, same place
    EXPECT_NE(pc::interrupt_entry(handler<0x0D>).offset, entry.offset);
    EXPECT_EQ(entry.segment, pc::psp_segment());
    pc::FarAddress bios = pc::dos_get_vector(0x0F);
    EXPECT_EQ(bios.segment, 0xF000);
    pc::far_b.set(0);
    pc::far_b.write16(0x0F * 4, entry.offset);
    pc::far_b.write16(0x0F * 4 + 2, entry.segment);
    EXPECT_EQ(pc::dos_get_vector(0x0F).offset, entry.offset);
    pc::out8(master_mask, 0x00);
    m.raise_irq(7);
    pc::in8(0x300);
    EXPECT_EQ(taken, std::vector<int>{0x0F});
    pc::dos_set_vector(0x0F, bios);  // back to the BIOS: it ends the interrupt itself
    m.raise_irq(7);
    pc::in8(0x300);
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(m.pic().master.isr(), 0);
}

TEST_F(Interrupts, BiosTimerCountsTicks) {
    m.advance_to(machine::second);
    pc::in8(0x300);
    EXPECT_EQ(m.read16(0x46C), 18);  // 18.2 ticks a second
    pc::out8(master_mask, 0x01);             // masked: the count stands still
    m.advance_to(2 * machine::second);
    EXPECT_EQ(m.read16(0x46C), 18);
    pc::out8(master_mask, 0x00);  // the waiting tick comes in once
    EXPECT_EQ(m.read16(0x46C), 19);
}

TEST_F(Interrupts, InitialisationMovesVectors) {
    hook<0x50>(m);
    const u8 icws[] = {0x11, 0x50, 0x04, 0x01};  // ICW1 edge + ICW4, base 50h, slave on 2, 8086
    pc::out8(master_command, icws[0]);
    for (int i = 1; i < 4; ++i) pc::out8(master_mask, icws[i]);
    EXPECT_EQ(pc::in8(master_mask), 0x00);  // initialisation clears the mask
    m.raise_irq(0);
    pc::in8(0x300);
    EXPECT_EQ(taken, std::vector<int>{0x50});
    pc::out8(master_command, 0x0B);  // OCW3: read ISR
    EXPECT_EQ(pc::in8(master_command), 0x00);
}

machine::Machine* running = nullptr;
void raises_another() {
    taken.push_back(0x0B);
    running->raise_irq(0);  // even a higher-priority line waits: handlers never nest
    pc::in8(0x300);
    pc::enable_interrupts();  // even a handler's sti does not nest them here
    taken.push_back(-1);
    pc::out8(master_command, 0x20);
}

TEST_F(Interrupts, HandlersNeverNest) {
    running = &m;
    hook<0x08>(m);
    m.set_vector(0x0B, pc::interrupt_entry(raises_another));
    pc::out8(master_mask, 0x00);
    m.raise_irq(3);
    pc::in8(0x300);
    EXPECT_EQ(taken, (std::vector<int>{0x0B, -1, 0x08}));
}

void exits_inside() { pc::dos_exit(7); }
void program_exiting_from_handler() {
    pc::dos_set_vector(0x0B, pc::interrupt_entry(exits_inside));
    pc::out8(master_mask, 0x00);
    running->raise_irq(3);
    pc::far_a.set(0xA000);
    pc::in8(0x300);
}

TEST_F(Interrupts, ExitFromAHandlerEndsTheProgram) {
    running = &m;
    EXPECT_EQ(m.run(program_exiting_from_handler, ""), 7);
    EXPECT_TRUE(m.interrupt_flag());
    EXPECT_EQ(pc::far_a.state.segment, 0xA000);
}

using InterruptsDeathTest = Interrupts;

TEST_F(InterruptsDeathTest, MoreEntriesThanTheProgramHas) {
    pc::interrupt_entry(handler<1>), pc::interrupt_entry(handler<2>);
    pc::interrupt_entry(handler<3>), pc::interrupt_entry(handler<4>);
    pc::interrupt_entry(handler<5>), pc::interrupt_entry(handler<6>);
    pc::interrupt_entry(handler<7>), pc::interrupt_entry(handler<8>);
    EXPECT_DEATH(pc::interrupt_entry(handler<9>), "more than 8 interrupt entries");
}

TEST_F(InterruptsDeathTest, VectorToNowhereStops) {
    pc::dos_set_vector(0x0B, pc::FarAddress{0x1234, 0x5678});
    pc::out8(master_mask, 0x00);
    m.raise_irq(3);
    EXPECT_DEATH(pc::in8(0x300), "interrupt 0Bh vector 5678:1234 points to no handler");
}
}  // namespace
