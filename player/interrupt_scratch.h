// The sound interrupt's stretches in the program's own data, where its hot
// loops work without segment prefixes. The mixer (a stretch's sums and
// bytes) and the renderer (its gathered bytes) take turns with the room:
// the mix and the conversion are done before the tick renders, and neither
// keeps anything there from one call to the next.
#pragma once
#include "pc/types.h"

constexpr u16 mix_stretch = 512;      // sums (and bytes) of a mixer's stretch
constexpr u16 render_stretch = 1024;  // bytes of a renderer's stretch

union InterruptScratch {
    struct {
        i16 sums[mix_stretch];
        u8 bytes[mix_stretch];
    } mix;
    u8 render[render_stretch];
};
extern InterruptScratch interrupt_scratch;
