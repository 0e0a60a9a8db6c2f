// The 8237 side of sound output: programming channel dma_channel and
// finding a DMA buffer that the controller can address. Foreground only.
#pragma once
#include "frame/dos_services.h"

// Masks the channel, programs mode | channel, the 20-bit address of
// segment:offset as page and address, and the count length - 1, then
// unmasks it. Valid for the first controller's channels 0 to 3.
void program_dma(u8 mode, u16 segment, u16 offset, u16 length);

// True when `length` bytes from segment:0 cross a 64 KB physical page,
// which one 8237 transfer cannot do.
bool straddles_dma_page(u16 segment, u16 length);

// A block of `paragraphs` whose first `length` bytes lie in one 64 KB page,
// or 0 when DOS cannot supply one. A block that straddles is held while the
// next is taken, so DOS places the next elsewhere, and is then freed.
Block allocate_dma_buffer(u16 paragraphs, u16 length);
