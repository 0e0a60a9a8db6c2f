// The perspective text crawl: text lines rendered into a 152-pixel-wide
// texture ring in crawl_texture, shown on a fixed table of screen rows that
// widen towards the viewer. Foreground only.
#pragma once
#include "pc/asset_formats.h"
#include "pc/types.h"

// One screen row of the plane.
struct CrawlScanline {
    u16 screen_offset;   // back_buffer offset of the span's left end (mod 65536)
    u16 texture_offset;  // ring offset of its texture row before scrolling
    u16 span_width;      // pixels in the span
    i16 left_x;          // screen column of the left end; negative when wide
};

constexpr u16 crawl_table_size = 100;
extern CrawlScanline crawl_scanlines[crawl_table_size];
extern u16 scanline_count;

constexpr u16 ring_width = 152;               // texture pixels a row
constexpr u16 ring_rows = 72;
constexpr u16 ring_bytes = ring_width * ring_rows;  // 10944
constexpr u16 slot_bytes = ring_width * 8;    // one text line, 8 rows

struct CrawlState {
    u16 text_pos;       // next byte of the crawl text
    u8 frame_phase;     // frames since the last scroll step, 0..4
    u8 row_phase;       // scroll steps since the last line render, 0..7
    u16 scroll_offset;  // ring offset added to every scanline's texture row
    u16 write_offset;   // ring offset of the slot that takes the next line
    u8 line_colour;     // palette index of the next line rendered
};
// The start: the first render is five frames away and goes into the last
// slot. The text opens with blank lines, so the first line's colour (65)
// never shows.
constexpr CrawlState crawl_start_state = {0, 0, 7, 0, ring_bytes - slot_bytes, 65};
extern CrawlState crawl_state;

// Fills crawl_scanlines (97 rows, 103..199, far to near); once, before the
// first frame.
void build_crawl_table();

// Draws every scanline into back_buffer from the scrolled ring, then
// advances: one texture row every 5 frames, a new text line every 40.
// The first draw after build_crawl_table works out each span's runs and
// each ring row's runs of equal texels, and keeps them in crawl_texture
// past the ring's shading spill; rendering a line works its rows out
// again. So between those the ring changes only through rendering lines.
// The text and the slot move on in the frame a line is due, as
// render_crawl_line moves them; the line itself is rendered a piece a
// frame in the next frames, each piece done before the scroll shows it,
// so every frame shows what rendering it at once would.
void draw_crawl();

// Draws one span into back_buffer, stretching the 152 texels of ring row
// `offset` over span_width pixels; texel 0 is transparent and only columns
// 1..319 are drawn. Draws through far_a (back_buffer) and far_b
// (crawl_texture) as the caller set them, and changes neither; its runs
// are worked out into crawl_texture past the tables draw_crawl keeps.
void draw_crawl_scanline(const CrawlScanline& entry, u16 offset);

// Renders the next 19 characters of the text into the slot at write_offset
// with a one-pixel shading (line_colour - 1) right and below-right of every
// set pixel, then reads the colour of the line after it. A line that
// draw_crawl is still rendering is finished first.
void render_crawl_line();
