// The first 8237 DMA controller (channels 0-3) with its page registers.
// Driven through ports 00h-0Fh and the page ports 81h-83h, 87h; devices pull
// bytes from memory with read_transfer. Address registers are 16 bits and
// wrap inside the page, as on the chip: a buffer that crosses a 64 KB page
// plays the start of its page instead.
#pragma once
#include <cstddef>

#include "machine/port_device.h"

namespace machine {

class Dma8237 : public PortDevice {
public:
    static constexpr int channels = 4;

    // Binds the controller to the machine's 1 MB memory.
    explicit Dma8237(const u8* memory) : memory_(memory) {}

    // Port handlers: controller ports 00h-0Fh and the page registers.
    u8 read(u16 port) override;
    void write(u16 port, u8 value) override;

    // A device on `channel` takes up to `count` bytes of a memory-to-device
    // transfer into `out`. Returns how many the channel delivered: fewer
    // when it is masked, not in read mode, or reaches terminal count
    // without auto-initialise (it then masks itself).
    size_t read_transfer(int channel, u8* out, size_t count);

    struct Channel {
        u16 base_address = 0;
        u16 current_address = 0;
        u16 base_count = 0;
        u16 current_count = 0;
        u8 mode = 0;
        u8 page = 0;
        bool masked = true;
    };
    const Channel& channel(int n) const { return channel_[n]; }
    // Terminal-count bits 0-3 of the status register (cleared by reading it).
    u8 terminal_count() const { return status_ & 0x0F; }

private:
    void write_address_or_count(int port, u8 value);
    u8 read_address_or_count(int port);
    void write_mode(u8 value);
    void write_single_mask(u8 value);
    void write_all_mask(u8 value);
    void master_clear();
    bool take_flip_flop();
    void terminal_count_reached(int n);

    const u8* memory_;
    Channel channel_[channels];
    bool flip_flop_high_ = false;  // next byte of a 16-bit register is the high one
    u8 status_ = 0;
    u8 command_ = 0;
};

}  // namespace machine
