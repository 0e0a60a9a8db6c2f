#include "sound/dma.h"

#include "pc/ports.h"
#include "pc/sound_output.h"

namespace {
// Enough for any layout of free memory that this program meets: the first
// retry lies past the boundary the straddling block covered.
constexpr int dma_buffer_attempts = 3;
constexpr u16 dma_page_shift = 16;

u8 low_byte(u16 v) { return static_cast<u8>(v & 0xFF); }
u8 high_byte(u16 v) { return static_cast<u8>(v >> 8); }
}  // namespace

void program_dma(u8 mode, u16 segment, u16 offset, u16 length) {
    u8 c = dma_channel;
    u32 linear_low = static_cast<u32>(static_cast<u16>(segment << 4)) + offset;
    u8 page = static_cast<u8>((segment >> 12) + (linear_low >> 16));
    u16 address = static_cast<u16>(linear_low);
    u16 count = static_cast<u16>(length - 1);

    pc::out8(dma::single_mask, dma::mask_set_bit | c);  // mask the channel
    pc::out8(dma::clear_flip_flop, 0);
    pc::out8(dma::mode, mode | c);
    pc::out8(dma::page_port[c], page);
    pc::out8(dma::address_port[c], low_byte(address));
    pc::out8(dma::address_port[c], high_byte(address));
    pc::out8(static_cast<u16>(dma::address_port[c] + 1), low_byte(count));
    pc::out8(static_cast<u16>(dma::address_port[c] + 1), high_byte(count));
    pc::out8(dma::single_mask, c);  // unmask the channel
}

bool straddles_dma_page(u16 segment, u16 length) {
    u32 first = static_cast<u32>(segment) << 4;
    u32 last = first + length - 1;
    return (first >> dma_page_shift) != (last >> dma_page_shift);
}

Block allocate_dma_buffer(u16 paragraphs, u16 length) {
    Block straddling[dma_buffer_attempts] = {};
    Block found = 0;
    for (int i = 0; i < dma_buffer_attempts && found == 0; ++i) {
        Block block = block_allocate(paragraphs);
        if (block == 0) break;
        if (straddles_dma_page(block, length))
            straddling[i] = block;
        else
            found = block;
    }
    for (int i = 0; i < dma_buffer_attempts; ++i)
        if (straddling[i] != 0) block_free(straddling[i]);
    return found;
}
