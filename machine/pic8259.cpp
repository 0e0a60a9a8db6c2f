#include "machine/pic8259.h"

namespace machine {
namespace {
constexpr u8 icw1_flag = 0x10;
constexpr u8 icw1_needs_icw4 = 0x01;
constexpr u8 ocw3_flag = 0x08;
constexpr u8 ocw3_read_register = 0x02;
constexpr u8 ocw3_select_isr = 0x01;
constexpr u8 ocw2_non_specific_eoi = 0x20;
constexpr u8 ocw2_specific_eoi = 0x60;
constexpr u8 ocw2_rotate_non_specific_eoi = 0xA0;
constexpr u8 ocw2_command_mask = 0xE0;
constexpr u8 ocw2_level_mask = 0x07;
constexpr int bus_irq2_on_slave = 1;
}  // namespace

u8 Pic8259::read(u16 offset) const {
    if (offset == 1) return imr_;
    return read_isr_ ? isr_ : irr_;
}

void Pic8259::write(u16 offset, u8 value) {
    if (offset == 0) {
        command(value);
        return;
    }
    switch (init_step_) {
    case 2: vector_base_ = u8(value & 0xF8), init_step_ = 3; return;
    case 3: init_step_ = expect_icw4_ ? 4 : 0; return;  // cascade wiring stays as built
    case 4: init_step_ = 0; return;                     // 8086 mode, normal EOI assumed
    default: imr_ = value; return;
    }
}

void Pic8259::command(u8 value) {
    if (value & icw1_flag) {
        imr_ = 0, isr_ = 0, read_isr_ = false;
        init_step_ = 2, expect_icw4_ = (value & icw1_needs_icw4) != 0;
        return;
    }
    if (value & ocw3_flag) {
        if (value & ocw3_read_register) read_isr_ = (value & ocw3_select_isr) != 0;
        return;
    }
    switch (value & ocw2_command_mask) {
    case ocw2_non_specific_eoi:
    case ocw2_rotate_non_specific_eoi: end_of_interrupt(-1); return;
    case ocw2_specific_eoi: end_of_interrupt(value & ocw2_level_mask); return;
    default: return;  // priority rotation commands: fixed priority stays
    }
}

// -1 ends the highest-priority interrupt in service (a non-specific EOI).
void Pic8259::end_of_interrupt(int line) {
    if (line < 0)
        for (int l = 0; l < 8 && line < 0; ++l)
            if (isr_ & (1 << l)) line = l;
    if (line >= 0) isr_ &= u8(~(1 << line));
}

int Pic8259::deliverable(u8 requests) const {
    u8 open = u8(requests & ~imr_);
    for (int line = 0; line < 8; ++line) {
        if (isr_ & (1 << line)) return -1;  // everything below waits for its EOI
        if (open & (1 << line)) return line;
    }
    return -1;
}

u8 Pic8259::acknowledge(int line) {
    irr_ &= u8(~(1 << line));
    isr_ |= u8(1 << line);
    return u8(vector_base_ + line);
}

u8 PicPair::read(u16 port) {
    if (port == pic::master_command || port == pic::master_mask)
        return master.read(port - pic::master_command);
    return slave.read(port - pic::slave_command);
}

void PicPair::write(u16 port, u8 value) {
    if (port == pic::master_command || port == pic::master_mask)
        master.write(port - pic::master_command, value);
    else
        slave.write(port - pic::slave_command, value);
}

void PicPair::raise(int line) {
    if (line == cascade_line) line = 8 + bus_irq2_on_slave;
    if (line < 8)
        master.request(line);
    else
        slave.request(line - 8);
}

void PicPair::lower(int line) {
    if (line == cascade_line) line = 8 + bus_irq2_on_slave;
    if (line < 8)
        master.withdraw(line);
    else
        slave.withdraw(line - 8);
}

// The slave's interrupt output is the master's line 2 request.
u8 PicPair::master_requests() const {
    u8 requests = u8(master.irr() & ~(1 << cascade_line));
    if (slave.deliverable() >= 0) requests |= 1 << cascade_line;
    return requests;
}

bool PicPair::pending() const { return master.deliverable(master_requests()) >= 0; }

int PicPair::acknowledge() {
    int line = master.deliverable(master_requests());
    if (line < 0) return -1;
    if (line != cascade_line) return master.acknowledge(line);
    master.acknowledge(cascade_line);
    return slave.acknowledge(slave.deliverable());
}

}  // namespace machine
