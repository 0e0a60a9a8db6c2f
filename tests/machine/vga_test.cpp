// The VGA's DAC through its ports and the retrace on the machine clock.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace {
using namespace ::vga;

TEST(Vga, DacTakesSixBitsAndAdvancesAfterBlue) {
    machine::Machine m;
    pc::out8(dac_write_index, 254);
    const u8 bytes[] = {250, 210, 205, 1, 2, 3, 4, 5, 6};  // the third entry wraps to 0
    for (u8 b : bytes) pc::out8(dac_data, b);
    struct Case {
        int index;
        u8 r, g, b;
    };
    const Case cases[] = {{254, 250 & 63, 210 & 63, 205 & 63}, {255, 1, 2, 3}, {0, 4, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(m.vga().dac(c.index, 0), c.r);
        EXPECT_EQ(m.vga().dac(c.index, 1), c.g);
        EXPECT_EQ(m.vga().dac(c.index, 2), c.b);
    }
    EXPECT_EQ(pc::in8(dac_write_index), 1);
    pc::out8(dac_read_index, 255);
    const u8 back[] = {1, 2, 3, 4, 5, 6};
    for (u8 b : back) EXPECT_EQ(pc::in8(dac_data), b);
    EXPECT_EQ(pc::in8(dac_read_index), 3);  // the DAC is in its read state
}

TEST(Vga, RetraceTiming) {
    const machine::Time frame = machine::Vga::retrace_start(1) - machine::Vga::retrace_start(0);
    EXPECT_NEAR(double(frame), 800.0 * 449 / 25.175e6 * 1e9, 1.0);  // 70.086 Hz
    machine::Time start = machine::Vga::retrace_start(0);
    struct Case {
        machine::Time t;
        bool active;
        machine::Time next_edge;
    };
    const Case cases[] = {
        {0, false, start},
        {start - 1, false, start},
        {start, true, machine::Vga::next_retrace_edge(start)},
        {start + 63000, true, start + 63555},  // two lines of 31.78 µs
        {start + 63555, false, machine::Vga::retrace_start(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(machine::Vga::retrace_active(c.t), c.active);
        EXPECT_EQ(machine::Vga::next_retrace_edge(c.t), c.next_edge);
        EXPECT_GT(machine::Vga::next_retrace_edge(c.t), c.t);
    }
}

// A retrace wait as the program does it: out of any retrace, then into the next.
int wait_retrace() {
    int reads = 1;
    while (pc::in8(input_status_1) & machine::vertical_retrace_bit) ++reads;
    while (!(pc::in8(input_status_1) & machine::vertical_retrace_bit)) ++reads;
    return reads;
}

TEST(Vga, RetraceWaitJumpsToTheEdgeInAFewReads) {
    machine::Machine m;
    int most = 0;
    wait_retrace();
    machine::Time first = m.now();
    for (int frame = 0; frame < 70; ++frame) {
        most = std::max(most, wait_retrace());
        EXPECT_TRUE(machine::Vga::retrace_active(m.now()));
        EXPECT_LT(m.now() - machine::Vga::retrace_start(frame + 1), 3 * machine::microsecond);
    }
    EXPECT_LE(most, 4);
    EXPECT_NEAR(double(m.now() - first), 1e9, 2e6);  // 70 frames: one second
}

TEST(Vga, EventsFireDuringTheWait) {
    machine::Machine m;
    machine::Time fired_at = 0;
    m.schedule(5 * machine::millisecond, [&] { fired_at = m.now(); });
    wait_retrace();
    EXPECT_EQ(fired_at, 5 * machine::millisecond);
}
}  // namespace

namespace {
TEST(Vga, RealTimeRetraceWaitSleeps) {
    auto start = std::chrono::steady_clock::now();  // the machine's clock starts after this
    machine::Machine m(machine::MachineConfig{640, true, "."});
    for (int frame = 0; frame < 3; ++frame) EXPECT_LE(wait_retrace(), 4);
    // Three retrace starts: the third lies 2 frames after the first, at 13.1 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::nanoseconds(machine::Vga::retrace_start(2)));
    EXPECT_TRUE(machine::Vga::retrace_active(m.now()));
}
}  // namespace
