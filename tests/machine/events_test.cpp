// The clock and the event queue.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "machine/machine.h"

namespace {
using machine::microsecond;

TEST(Events, FireInTimeThenSchedulingOrder) {
    machine::Machine m;
    std::string order;
    std::vector<machine::Time> times;
    auto note = [&](char c) {
        return [&, c] {
            order += c;
            times.push_back(m.now());
        };
    };
    m.schedule(30 * microsecond, note('c'));
    m.schedule(10 * microsecond, note('a'));
    machine::EventId dropped = m.schedule(20 * microsecond, note('x'));
    m.schedule(30 * microsecond, note('d'));  // same time as c: after it
    m.schedule(20 * microsecond, [&] {
        order += 'b';
        m.schedule(25 * microsecond, note('B'));  // scheduled while firing
    });
    m.cancel(dropped);
    m.cancel(12345);  // unknown: ignored
    m.advance_to(40 * microsecond);
    EXPECT_EQ(order, "abBcd");
    EXPECT_EQ(times, (std::vector<machine::Time>{10 * microsecond, 25 * microsecond,
                                                 30 * microsecond, 30 * microsecond}));
    EXPECT_EQ(m.now(), 40 * microsecond);
}

TEST(Events, EachAccessIsAnEventPoint) {
    machine::Machine m;
    int fired = 0;
    m.schedule(3 * microsecond, [&] { ++fired; });
    pc::in8(0x300);  // 1 µs
    pc::out8(0x300, 0);
    EXPECT_EQ(fired, 0);
    pc::bios_key_waiting();  // a service call: 3 µs
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(m.now(), 3 * microsecond);
    m.schedule(0, [&] { ++fired; });  // already past: at the next event point
    pc::in8(0x300);
    EXPECT_EQ(fired, 2);
}

TEST(Events, PortTraceLines) {
    machine::Machine m;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* trace = open_memstream(&text, &size);
    m.set_port_trace(trace);
    pc::out8(0x3C8, 0);
    pc::out8(0x3C9, 0x3F);
    EXPECT_EQ(pc::in8(0x3C8), 0);
    EXPECT_EQ(pc::in8(0x1234), 0xFF);  // nothing there
    m.set_port_trace(nullptr);
    std::fclose(trace);
    EXPECT_STREQ(text, "1 out 03C8 00\n2 out 03C9 3F\n3 in 03C8 00\n4 in 1234 FF\n");
    free(text);
}

TEST(Events, RealTimeFollowsTheWallClock) {
    auto start = std::chrono::steady_clock::now();  // the machine's clock starts after this
    machine::Machine m(machine::MachineConfig{640, true, "."});
    m.advance_to(20 * machine::millisecond);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    machine::Time before = m.now();
    pc::in8(0x300);
    EXPECT_GE(m.now(), before + microsecond);
}

// A host that must not block (the web page) waits through its own hook:
// the machine hands it what is left to the wall clock's target and moves on.
TEST(Events, RealTimeWaitsThroughTheHostsHook) {
    using clock = std::chrono::steady_clock;
    using machine::Time;
    constexpr Time target = 20 * machine::millisecond;
    constexpr Time pause = machine::millisecond;  // the host's own time in each wait
    struct Wait {
        Time duration, since_made;
    };
    std::vector<Wait> waits;
    const auto made = clock::now();  // the machine's clock starts after this
    machine::Machine m(machine::MachineConfig{640, true, "."});
    m.set_wait([&](Time duration) {
        waits.push_back({duration, Time(std::chrono::nanoseconds(clock::now() - made).count())});
        std::this_thread::sleep_for(std::chrono::nanoseconds(pause));
    });
    bool fired = false;
    m.schedule(target / 4, [&] { fired = true; });
    m.advance_to(target);
    ASSERT_EQ(waits.size(), 2u);  // to the event, then to the target
    // Each wait is its target less the wall time gone by when it was asked
    // for: at most the time since the machine was made, and after the first
    // wait at least the host's pause.
    const Time targets[] = {target / 4, target};
    const auto left = [](Time until, Time gone) { return until > gone ? until - gone : 0; };
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(waits[i].duration, left(targets[i], waits[i].since_made)) << "wait " << i;
        EXPECT_LE(waits[i].duration, left(targets[i], i * pause)) << "wait " << i;
    }
    EXPECT_TRUE(fired);
    EXPECT_EQ(m.now(), target);
}
}  // namespace

// A held clock leaves the wall time of the hold out of the machine's time.
TEST(Events, AHeldRealTimeClockSkipsTheHold) {
    using clock = std::chrono::steady_clock;
    const auto ns = [](clock::duration d) { return machine::Time(std::chrono::nanoseconds(d).count()); };
    const auto made = clock::now();
    machine::Machine m({.real_time = true});
    m.hold_clock();
    const auto held = clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto released = clock::now();
    m.release_clock();
    m.event_point();
    EXPECT_LE(m.now(), ns(clock::now() - made) - ns(released - held));
}

// Past the lateness limit the machine goes on from where it was instead of
// racing through the lost time; within it, it catches up.
TEST(Events, ALateRealTimeMachineForgivesWhatPassesTheLimit) {
    using machine::millisecond;
    for (machine::Time limit : {machine::Time(0), 200 * millisecond, millisecond}) {
        machine::Machine m({.real_time = true});
        m.set_lateness_limit(limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m.event_point();
        if (limit == millisecond) EXPECT_LT(m.now(), 10 * millisecond) << "a lag of 50 ms is forgiven";
        else EXPECT_GE(m.now(), 50 * millisecond) << "limit " << limit << ": caught up";
    }
}
