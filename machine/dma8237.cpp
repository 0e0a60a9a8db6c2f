#include "machine/dma8237.h"

#include "pc/ports.h"

namespace machine {
namespace {
// Controller ports beyond those the program uses (pc/ports.h).
constexpr u16 status_command = 0x08;  // read: status; write: command
constexpr u16 request = 0x09;
constexpr u16 temporary_master_clear = 0x0D;  // write: master clear
constexpr u16 clear_mask = 0x0E;
constexpr u16 all_mask = 0x0F;
constexpr u16 last_channel_port = 0x07;
constexpr u8 command_disable = 0x04;
constexpr u8 open_bus = 0xFF;

int page_channel(u16 port) {
    for (int n = 0; n < Dma8237::channels; ++n)
        if (dma::page_port[n] == port) return n;
    return -1;
}

void set_low(u16& reg, u8 v) { reg = u16((reg & 0xFF00) | v); }
void set_high(u16& reg, u8 v) { reg = u16((reg & 0x00FF) | v << 8); }
}  // namespace

u8 Dma8237::read(u16 port) {
    int page_of = page_channel(port);
    if (page_of >= 0) return channel_[page_of].page;
    if (port <= last_channel_port) return read_address_or_count(port);
    if (port == status_command) {
        u8 s = status_;
        status_ = u8(status_ & 0xF0);  // reading clears the terminal-count bits
        return s;
    }
    return open_bus;
}

void Dma8237::write(u16 port, u8 value) {
    int page_of = page_channel(port);
    if (page_of >= 0) {
        channel_[page_of].page = value;
        return;
    }
    if (port <= last_channel_port) return write_address_or_count(port, value);
    switch (port) {
    case status_command: command_ = value; break;
    case request: break;  // software requests start memory-to-memory transfers, not modelled
    case dma::single_mask: write_single_mask(value); break;
    case dma::mode: write_mode(value); break;
    case dma::clear_flip_flop: flip_flop_high_ = false; break;
    case temporary_master_clear: master_clear(); break;
    case clear_mask: write_all_mask(0); break;
    case all_mask: write_all_mask(value); break;
    default: break;
    }
}

bool Dma8237::take_flip_flop() {
    bool high = flip_flop_high_;
    flip_flop_high_ = !flip_flop_high_;
    return high;
}

// Even ports hold a channel's address, odd ports its count; writing sets
// the base and the current register together.
void Dma8237::write_address_or_count(int port, u8 value) {
    Channel& c = channel_[port / 2];
    bool high = take_flip_flop();
    u16& base = (port & 1) ? c.base_count : c.base_address;
    u16& current = (port & 1) ? c.current_count : c.current_address;
    if (high) {
        set_high(base, value);
        set_high(current, value);
    } else {
        set_low(base, value);
        set_low(current, value);
    }
}

u8 Dma8237::read_address_or_count(int port) {
    const Channel& c = channel_[port / 2];
    u16 v = (port & 1) ? c.current_count : c.current_address;
    return take_flip_flop() ? u8(v >> 8) : u8(v);
}

void Dma8237::write_mode(u8 value) { channel_[value & dma::mode_channel_bits].mode = value; }

void Dma8237::write_single_mask(u8 value) {
    channel_[value & dma::mode_channel_bits].masked = (value & dma::mask_set_bit) != 0;
}

void Dma8237::write_all_mask(u8 value) {
    for (int n = 0; n < channels; ++n) channel_[n].masked = (value >> n & 1) != 0;
}

void Dma8237::master_clear() {
    for (Channel& c : channel_) c.masked = true;
    flip_flop_high_ = false;
    status_ = 0;
    command_ = 0;
}

void Dma8237::terminal_count_reached(int n) {
    Channel& c = channel_[n];
    status_ = u8(status_ | 1 << n);
    if (c.mode & dma::mode_auto_init) {
        c.current_address = c.base_address;
        c.current_count = c.base_count;
    } else {
        c.masked = true;
    }
}

size_t Dma8237::read_transfer(int n, u8* out, size_t count) {
    Channel& c = channel_[n];
    if ((c.mode & dma::mode_transfer_bits) != dma::mode_read_transfer) return 0;
    size_t done = 0;
    while (done < count && !c.masked && !(command_ & command_disable)) {
        out[done++] = memory_[u32(c.page) << 16 | c.current_address];
        c.current_address = u16((c.mode & dma::mode_decrement) ? c.current_address - 1
                                                                 : c.current_address + 1);
        if (c.current_count-- == 0) terminal_count_reached(n);
    }
    return done;
}

}  // namespace machine
