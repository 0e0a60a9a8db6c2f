// A device that interrupts the software PC every 2 µs while it is on, its
// handler doing nothing but acknowledge. A read of input status 1 right
// after another jumps the software PC's clock to the next retrace edge, so
// the program's own work between two reads takes no time there; the
// handler's port access between the reads stops that jump, and each read
// sees the retrace as it stands, as on a fast PC. A wait that does work
// between its reads then gets through as much of it as the time left
// before the retrace allows: a piece every 2 µs.
#pragma once
#include "machine/machine.h"

namespace test {

class BusyDevice {
public:
    // Hooks the device's line on `m`, the current machine.
    explicit BusyDevice(machine::Machine& m) : machine_(m) {
        m.set_vector(pic::master_vector_base + line, pc::interrupt_entry(acknowledge));
        pc::out8(pic::master_mask, static_cast<u8>(pc::in8(pic::master_mask) & ~(1u << line)));
    }
    ~BusyDevice() { stop(); }
    BusyDevice(const BusyDevice&) = delete;
    BusyDevice& operator=(const BusyDevice&) = delete;

    void start() {
        if (on_) return;
        on_ = true;
        schedule_tick();
    }
    void stop() {
        if (!on_) return;
        on_ = false;
        machine_.cancel(next_tick_);
    }

private:
    static constexpr int line = 7;
    // Longer than a port access, so the handler's own access never makes
    // the next tick due and the handlers never run back to back.
    static constexpr machine::Time period = 2 * machine::microsecond;

    static void acknowledge() { pc::out8(pic::master_command, pic::end_of_interrupt); }

    void schedule_tick() {
        next_tick_ = machine_.schedule(machine_.now() + period, [this] {
            machine_.raise_irq(line);
            schedule_tick();
        });
    }

    machine::Machine& machine_;
    bool on_ = false;
    machine::EventId next_tick_ = 0;
};

}  // namespace test
