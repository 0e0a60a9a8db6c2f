// The keyboard side of the machine: the 8042 controller's data and status
// ports, and the BIOS's keyboard buffer with the IRQ 1 routine that fills it.
#pragma once
#include <functional>

#include "machine/port_device.h"
#include "pc/ports.h"
#include "pc/types.h"

namespace machine {


constexpr int keyboard_irq = 1;

class KeyboardController : public PortDevice {
public:
    static constexpr u8 output_full = 0x01;

    u8 read(u16 port) override;
    // Commands to the controller and the keyboard are taken and dropped:
    // nothing the program does depends on them.
    void write(u16, u8) override {}

    // Latches a set-1 scan code in the data port (a later one overwrites it).
    void deliver(u8 scancode);
    // Called before each program read of the data port, counting from 1.
    void set_read_hook(std::function<void(unsigned read_number)> hook) { hook_ = std::move(hook); }
    void before_program_read();
    u8 last_code() const { return data_; }

private:
    u8 data_ = 0;
    u8 status_ = 0;
    unsigned reads_ = 0;
    std::function<void(unsigned)> hook_;
};

// The BIOS keyboard buffer in the BIOS data area (head at 041Ah, tail at
// 041Ch, sixteen words from 041Eh) and its shift state (0417h).
namespace bios_keyboard {
// An empty buffer, no Shift held (as the BIOS sets it up at start).
void reset(u8* memory);
// The IRQ 1 routine's work on one scan code: make codes of the common keys
// become scan/ASCII words at the tail; break codes only track Shift.
void take_scancode(u8* memory, u8 scancode);
bool key_waiting(const u8* memory);
// The word at the head, removed; 0 when the buffer is empty (the model
// does not block).
u16 read_key(u8* memory);
}  // namespace bios_keyboard

}  // namespace machine
