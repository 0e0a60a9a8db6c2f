// The two 8259 interrupt controllers of an AT, as the BIOS leaves them:
// master vectors 08h-0Fh, slave vectors 70h-77h, the slave cascaded on the
// master's line 2, fully nested priority (line 0 highest). The
// initialisation words are accepted, so a program may move the vectors.
#pragma once
#include "machine/port_device.h"
#include "pc/ports.h"
#include "pc/types.h"

namespace machine {

// Ports of the pair.


class Pic8259 {
public:
    explicit Pic8259(u8 vector_base, u8 mask) : vector_base_(vector_base), imr_(mask) {}

    // Offsets 0 (command: ICW1, OCW2, OCW3) and 1 (data: IMR, ICW2-4).
    u8 read(u16 offset) const;
    void write(u16 offset, u8 value);

    void request(int line) { irr_ |= u8(1 << line); }
    void withdraw(int line) { irr_ &= u8(~(1 << line)); }
    // Highest-priority line among `requests` (default: this chip's own) that
    // is unmasked and above everything in service; -1 when none.
    int deliverable(u8 requests) const;
    int deliverable() const { return deliverable(irr_); }
    // INTA: the line moves from request to in service; gives its vector.
    u8 acknowledge(int line);

    u8 irr() const { return irr_; }
    u8 isr() const { return isr_; }
    u8 imr() const { return imr_; }
    u8 vector_base() const { return vector_base_; }

private:
    void command(u8 value);
    void end_of_interrupt(int line);

    u8 vector_base_;
    u8 irr_ = 0;
    u8 isr_ = 0;
    u8 imr_;
    bool read_isr_ = false;  // OCW3 selects what the command port reads
    int init_step_ = 0;      // the next ICW expected on the data port; 0 = none
    bool expect_icw4_ = false;
};

class PicPair : public PortDevice {
public:
    static constexpr int cascade_line = 2;
    static constexpr u8 master_default_mask = 0xB8;  // timer, keyboard, cascade, line 6 open
    static constexpr u8 slave_default_mask = 0xFD;   // line 9 (the bus's IRQ 2) open

    u8 read(u16 port) override;
    void write(u16 port, u8 value) override;

    // An edge on line 0..15; line 2 reaches the slave's line 9, as on an AT.
    void raise(int line);
    void lower(int line);
    // Acknowledges the request the CPU would take now: its vector, or -1.
    int acknowledge();
    // True when a request is waiting that acknowledge() would take.
    bool pending() const;

    Pic8259 master{0x08, master_default_mask};
    Pic8259 slave{0x70, slave_default_mask};

private:
    u8 master_requests() const;
};

}  // namespace machine
