// Far memory windows: the only way the program reaches memory blocks,
// the screen at A000h and the vector table.
//
// There are two windows, far_a and far_b (the FS and GS registers on DOS).
// A window names one segment at a time; offsets are 16 bits, as in real mode,
// and an access of more than one byte is unaligned-safe and little-endian.
// Convention: a routine points the windows it uses at their segments itself;
// no routine relies on a window surviving a call into another routine. The
// interrupt entry saves and restores both windows, so an interrupt is
// invisible to the code it interrupts.
//
//   struct FarWindow {
//       void set(u16 segment);
//       u8 read8(u16 offset);   void write8(u16 offset, u8 value);
//       u16 read16(u16 offset); void write16(u16 offset, u16 value);
//       u32 read32(u16 offset); void write32(u16 offset, u32 value);
//       // Each read and write takes a constant displacement too:
//       // write8<D>(offset, value) stores at offset + D (a 16-bit sum),
//       // with no address to work out first on DOS.
//       // The bytes at first + D and second + D (16-bit sums) as one value,
//       // the first in the low byte: two loads, no shifts, on DOS.
//       template <u16 D = 0> u16 read8_pair(u16 first, u16 second);
//       // Bulk moves, as string instructions on DOS:
//       void fill32(u16 offset, u32 value, u16 count);   // count dwords
//       void fill8(u16 offset, u8 value, u16 count);     // count bytes
//       void read_bytes(u16 offset, void* destination, u16 count);   // into program data
//       void write_bytes(u16 offset, const void* source, u16 count); // from program data
//   };
//   extern FarWindow far_a, far_b;
//   // count dwords from far_a to far_b, each zeroed in far_a once it is
//   // copied, as string moves of piece dwords at most; count is a multiple
//   // of piece.
//   template <u16 piece> void far_move32(u16 from, u16 to, u16 count);
//   // Rows of runs of one value through far_a, all listed in far_b. From
//   // `rows` on, a 32-bit entry a row, fill_row_entry(list, table), up to
//   // one whose list is fill_rows_end. A row's list holds 32-bit entries
//   // fill_run_entry(first, end, value) up to one of value 0; each fills
//   // far_a from offset T[first] up to T[end] with value, where T[i] is
//   // the 16-bit word at table + 2i in far_b (T[end] >= T[first]).
//   void far_fill_rows(u16 rows);
//
// A bulk move reaches the same bytes as the single accesses it stands for,
// and on the software PC it is checked against the window's limit the same
// way. A count of 0 moves nothing. The source and destination of
// far_move32 do not overlap.
//
// With the windows comes one fact about the processor the program runs on:
//   bool look_ups_beat_multiplies();
// true where loading a product from a small table costs less than
// multiplying (a 386: a load against a 9- to 38-clock imul), false where
// multiplications are cheap and run several at once (the software PC's
// host processor), so an inner loop can take the faster form. On DOS it is
// a constant; the software PC answers as it is set up, so that its tests
// run the look-up forms too. The same holds for
//   look_ups_beat_clamping()
// a table of clamped values against clamping side by side. And
//   wide_loops()
// says whether the player's hot loops may take their host forms, which
// run over a stretch of a block as plain memory (player/wide_loops.h):
// false on DOS, where a block lies behind a segment register.
#pragma once
#include "pc/types.h"

namespace pc {
// An entry of a row's run list for far_fill_rows: the run's first index,
// the index after its last and its value, one byte each, in one 32-bit
// word. The entry of value 0 ends the list.
constexpr u32 fill_run_entry(u8 first, u8 end, u8 value) { return first | u32{end} << 8 | u32{value} << 16; }
constexpr u8 fill_run_first(u32 entry) { return static_cast<u8>(entry); }
constexpr u8 fill_run_end(u32 entry) { return static_cast<u8>(entry >> 8); }
constexpr u8 fill_run_value(u32 entry) { return static_cast<u8>(entry >> 16); }
constexpr u32 fill_runs_end = fill_run_entry(0, 0, 0);

// An entry of far_fill_rows' list of rows: the offsets of a row's run list
// and of its table. The entry whose list is fill_rows_end ends the rows.
constexpr u32 fill_row_entry(u16 list, u16 table) { return list | u32{table} << 16; }
constexpr u16 fill_row_list(u32 entry) { return static_cast<u16>(entry); }
constexpr u16 fill_row_table(u32 entry) { return static_cast<u16>(entry >> 16); }
constexpr u16 fill_rows_end = 0xFFFF;
}  // namespace pc

#if defined(VUMINTRO_DOS)
#include "pc/far_window_dos.h"
#else
#include "pc/far_window_software_pc.h"
#endif
