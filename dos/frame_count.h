// The benchmark build's frame counter (VUMINTRO_FRAME_COUNT). The frame
// loop reads the keyboard controller's data port once per presented frame,
// so the seam counts those reads. The real-time clock's seconds mark the
// time: counting starts at the first change of the seconds after the
// show's first skip_frames frames and runs for measure_seconds whole seconds; then the read
// answers Esc and the show ends. At exit FRAMES.TXT gets the figures.
#pragma once
#include "pc/types.h"

namespace frame_count {

#if defined(VUMINTRO_FRAME_COUNT_SECONDS)
constexpr u16 measure_seconds = VUMINTRO_FRAME_COUNT_SECONDS;
#else
constexpr u16 measure_seconds = 10;
#endif
#if defined(VUMINTRO_FRAME_COUNT_SKIP_FRAMES)
constexpr u32 skip_frames = VUMINTRO_FRAME_COUNT_SKIP_FRAMES;
#else
constexpr u32 skip_frames = 0;
#endif

// Counts one presented frame; returns the port's value, or Esc's make
// code once the measurement is complete.
u8 on_keyboard_read(u8 value);

// Writes "frames F measured M seconds S stacks A B" (decimal) to
// FRAMES.TXT: F frames in all, M of them in the S measured seconds, and the
// deepest use in bytes of the main stack (A) and the interrupt stack (B),
// found from the pattern the start-up code wrote into them.
void write_report();

}  // namespace frame_count
