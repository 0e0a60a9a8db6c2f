#include "screen/crawl.h"

#include "screen/screen.h"
#include "screen/title.h"

CrawlScanline crawl_scanlines[crawl_table_size];
u16 scanline_count;
CrawlState crawl_state = crawl_start_state;

namespace {

constexpr u16 farthest_depth = 75;
constexpr u16 nearest_depth = 15;
constexpr u16 half_width_scale = 3328;  // 13 * 256: half span width times depth
constexpr u16 row_scale = 1792;         // 7 * 256: rows below the horizon times depth
constexpr u16 horizon_row = 80;
constexpr u8 frames_per_scroll = 5;
constexpr u8 scrolls_per_line = 8;
using crawl_format::end_of_text;
using crawl_format::line_chars;
using crawl_format::record_tail;
constexpr u8 blank_glyph[font_format::glyph_rows] = {};
bool span_tables_made;  // for the crawl table as it stands: draw_span's run tables and the rows' runs
// The frame's rows, as far_fill_rows takes them: each scanline's table
// with the runs of the ring row it shows, crowded rows left out. They
// stand while the scroll does and no row turns crowded or uncrowded; a
// scroll step moves each on by a row while no ring row is crowded.
bool frame_rows_stale;
u16 frame_rows_scroll;
u16 crowded_scanlines;  // of the frame's rows
u16 crowded_rows;       // of the ring's

// A line's rendering in pieces, so that the frame which renders a line
// costs little more than the others. A new slot is not shown before the
// second scroll step after its render: ten frames go by in which the scroll
// hides it. So draw_crawl takes the line's text and colour and moves the
// text on at once, as a render does, and then does one piece a frame: the
// glyphs a few at a time, then each row's runs, the slot's first row first
// (it shows first, and each row after it five frames later). The glyphs of
// a line are all drawn before any of its rows' runs are worked out, since
// a glyph shades the next cell and, from the last column, the first cell
// of the next two rows.
struct LineWork {
    u16 slot;          // ring offset of the slot the line goes to
    u16 text_pos;      // its first character in the text
    u8 colour;
    u8 pieces_done;    // of line_pieces; line_pieces when none is pending
};
constexpr u8 glyphs_per_piece = 5;
constexpr u8 glyph_pieces = (line_chars + glyphs_per_piece - 1) / glyphs_per_piece;
constexpr u8 run_rows = 9;  // the slot's rows and the next one, shaded by the bottom row
constexpr u8 line_pieces = glyph_pieces + run_rows;
constexpr u8 frames_before_a_slot_shows = 2 * frames_per_scroll + 1;
static_assert(glyph_pieces + 1 <= frames_before_a_slot_shows,
              "the slot's first row has its runs before the frame that shows it; row k has 5k frames more");
LineWork line_work{0, 0, 0, line_pieces};

// Pixel i of a span shows texel u = floor(i * 152 / width) exactly when
// u * width <= 152 * i < (u + 1) * width, so texel u covers the pixels from
// ceil(u * width / 152) up to the same bound for u + 1. The bound moves on
// without a division: `slack` = 152 * start - u * width stays in 0..151,
// and a step of one texel adds width = 152 * whole + part.
struct RunBound {
    i32 start;
    i32 slack;
    void advance(i32 whole, i32 part) {
        start += whole;
        slack -= part;
        if (slack < 0) {
            slack += ring_width;
            ++start;
        }
    }
};

void append_scanline(u16 row, i16 left_x, u16 span_width, u16 texture_offset) {
    crawl_scanlines[scanline_count++] = CrawlScanline{
        static_cast<u16>(row * screen_width + left_x), texture_offset, span_width, left_x};
}

u16 row_of(const CrawlScanline& e) {
    return static_cast<u16>(static_cast<u16>(e.screen_offset - e.left_x) / screen_width);
}

// A byte of the crawl text; past its end the text reads as ended, so a
// text without its end byte still wraps instead of running off.
u8 text_byte(u16 pos) {
    AssetBytes text = pc::asset(AssetId::crawl_text);
    return pos < text.size ? text.bytes[pos] : end_of_text;
}

// Codes outside the font's range show as blanks.
const u8* glyph_of(u8 code) {
    if (code < font_format::first_code || code > font_format::last_code) return blank_glyph;
    return pc::asset(AssetId::font8x8).bytes + (code - font_format::first_code) * font_format::glyph_rows;
}

void render_glyph(const u8* glyph, u16 cell, u8 colour) {
    u8 shade = static_cast<u8>(colour - 1);
    for (u16 r = 0; r < 8; ++r) {
        // Left to right, as far as the last set bit: a pixel's shade gives
        // way to the colour of the pixel after it.
        u16 c = 0;
        for (u8 bits = glyph[r]; bits != 0; bits = static_cast<u8>(bits << 1), ++c) {
            if (!(bits & 0x80)) continue;
            u16 p = static_cast<u16>(cell + r * ring_width + c);
            pc::far_b.write8(p, colour);
            pc::far_b.write8(static_cast<u16>(p + 1), shade);
            pc::far_b.write8(static_cast<u16>(p + ring_width + 1), shade);
        }
    }
}

}  // namespace

void build_crawl_table() {
    scanline_count = 0;
    span_tables_made = false;  // made at the next draw, after the block is cleared
    line_work.pieces_done = line_pieces;  // and a line begun before it is dropped with the block
    frame_rows_stale = true;
    u16 t = 0;
    for (u16 z = farthest_depth; z >= nearest_depth; --z) {
        u16 h = half_width_scale / z;
        u16 row = static_cast<u16>(horizon_row + row_scale / z);
        i16 left_x = static_cast<i16>(161 - h);
        u16 span_width = static_cast<u16>(2 * h - 1);
        if (scanline_count > 0) {
            const CrawlScanline* prev = &crawl_scanlines[scanline_count - 1];
            if (row == row_of(*prev)) {  // a merged depth: its texture row never shows
                t = static_cast<u16>(t + ring_width);
                continue;
            }
            while (row > row_of(*prev) + 1) {  // fill rows widen by 2 each side
                append_scanline(static_cast<u16>(row_of(*prev) + 1),
                                static_cast<i16>(prev->left_x - 2),
                                static_cast<u16>(prev->span_width + 4), t);
                prev = &crawl_scanlines[scanline_count - 1];
            }
        }
        t = static_cast<u16>(t + ring_width);
        append_scanline(row, left_x, span_width, t);
    }
}

namespace {

// The first group offset from o on whose four texels are not all
// transparent, or end; o and end are a whole number of groups apart. Pairs
// of groups are tested with one comparison, after a single group when the
// count is odd.
u16 skip_transparent(u16 o, u16 end) {
    if ((end - o) & 4) {
        if (pc::far_b.read32(o) != 0) return o;
        o = static_cast<u16>(o + 4);
    }
    for (; o != end; o = static_cast<u16>(o + 8))
        if ((pc::far_b.read32(o) | pc::far_b.read32(static_cast<u16>(o + 4))) != 0)
            return pc::far_b.read32(o) != 0 ? o : static_cast<u16>(o + 4);
    return end;
}

// n pixels of one colour from `at` on: a texel's run, one to three pixels
// on every row of the plane, as at most two stores.
inline void fill_run(u16 at, u8 n, u8 texel) {
    u16 two = static_cast<u16>(texel * 0x0101);
    switch (n) {
    case 0: return;
    case 1: pc::far_a.write8(at, texel); return;
    case 2: pc::far_a.write16(at, two); return;
    case 3:
        pc::far_a.write16(at, two);
        pc::far_a.write8(static_cast<u16>(at + 2), texel);
        return;
    default:
        for (u8 k = 0; k < n; ++k) pc::far_a.write8(static_cast<u16>(at + k), texel);
    }
}

// A span's runs, worked out once per scanline: for texel u = 0..152 the
// back_buffer offset of its first pixel on columns 1..319 (16 bits each),
// so texel u covers the pixels from entry u up to entry u + 1, both read
// with one load. Spans are drawn from these, four texels read at a time,
// so a transparent texel costs one test and a transparent group one read.
constexpr u16 span_table_bytes = 2 * (ring_width + 1);
constexpr u16 scratch_span_table = crawl_table_size;  // for draw_crawl_scanline

// Each ring row's runs of equal texels: a count (0..row_run_capacity, or
// too_many_runs), then one packed entry per run and the entry that ends
// them.
constexpr u16 row_run_capacity = 64;
constexpr u16 row_run_bytes = 4;
constexpr u16 row_runs_bytes = row_run_bytes + (row_run_capacity + 1) * row_run_bytes;
constexpr u16 too_many_runs = 0xFFFF;
constexpr u16 frame_row_bytes = 4;

// crawl_texture's map: what each region holds and its size, in the order
// they lie. Each starts where the one before ends, rounded up to a
// multiple of 4 so that its 32-bit reads stay aligned.
enum TextureRegion : u8 { texel_ring, span_tables, row_runs, frame_rows, texture_region_count };
constexpr u16 texture_region_bytes[texture_region_count] = {
    ring_bytes + ring_width + 1,                  // the ring, then the shading its last slot spills (never read)
    (crawl_table_size + 1) * span_table_bytes,    // one run table per scanline, and draw_crawl_scanline's
    ring_rows * row_runs_bytes,                   // each ring row's runs
    (crawl_table_size + 1) * frame_row_bytes,     // the rows far_fill_rows draws, and their end
};
constexpr u32 texture_region_offset(TextureRegion region) {
    u32 at = 0;
    for (u8 r = 0; r < region; ++r) at = (at + texture_region_bytes[r] + 3) & ~u32{3};
    return at;
}
static_assert(texture_region_offset(texture_region_count) <= sparkled_bytes_at,
              "the map fits below what the frame loop works out ahead");
constexpr u16 span_tables_offset = texture_region_offset(span_tables);
constexpr u16 row_runs_offset = texture_region_offset(row_runs);
constexpr u16 frame_rows_offset = texture_region_offset(frame_rows);

u16 span_table_at(u16 slot) { return static_cast<u16>(span_tables_offset + slot * span_table_bytes); }

// Writes the run table of a span (far_b on crawl_texture).
void make_span_table(const CrawlScanline& e, u16 table) {
    i32 width = e.span_width;
    i32 first = e.left_x < 1 ? 1 - e.left_x : 0;  // only columns 1..319 are drawn
    i32 stop = screen_width - e.left_x;
    if (stop > width) stop = width;
    if (stop < first) stop = first;
    auto visible = [&](i32 i) { return i < first ? first : i > stop ? stop : i; };
    i32 whole = width / ring_width, part = width % ring_width;
    RunBound bound{0, 0};
    for (u16 u = 0; u <= ring_width; ++u) {
        pc::far_b.write16(static_cast<u16>(table + 2 * u), static_cast<u16>(e.screen_offset + visible(bound.start)));
        bound.advance(whole, part);
    }
}

// Draws ring row `offset` over the span whose run table is at `table`,
// texel by texel.
void draw_span(u16 table, u16 offset) {
    u16 end = static_cast<u16>(offset + ring_width);
    u16 o = skip_transparent(offset, end);
    while (o != end) {
        u16 starts = static_cast<u16>(table + 2 * (o - offset));  // the group's first texel
        u32 four = pc::far_b.read32(o);
        auto texel_run = [&](u8 texel, u16 k) {
            if (texel == 0) return;
            u32 bounds = pc::far_b.read32(static_cast<u16>(starts + 2 * k));
            u16 at = static_cast<u16>(bounds);
            fill_run(at, static_cast<u8>(static_cast<u16>(bounds >> 16) - at), texel);
        };
        u16 low = static_cast<u16>(four);
        u16 high = static_cast<u16>(four >> 16);
        texel_run(static_cast<u8>(low), 0);
        texel_run(static_cast<u8>(low >> 8), 1);
        texel_run(static_cast<u8>(high), 2);
        texel_run(static_cast<u8>(high >> 8), 3);
        o = static_cast<u16>(o + 4);
        if (o != end && pc::far_b.read32(o) == 0) o = skip_transparent(static_cast<u16>(o + 4), end);
    }
}

// Each ring row's runs of equal texels, worked out whenever a line is
// rendered into the row and at the first draw after build_crawl_table. A
// row is then drawn a run at a time: texels u..v-1 of one colour cover the
// pixels from entry u of the span's table up to entry v, one fill, and an
// empty row costs one test. A row of more runs than a list holds is
// crowded: drawn texel by texel.
constexpr u16 row_runs_at(u16 row) { return static_cast<u16>(row_runs_offset + row * row_runs_bytes); }
constexpr u16 run_at(u16 list, u16 k) { return static_cast<u16>(list + row_run_bytes + row_run_bytes * k); }

// A run's entry is pc::far_fill_rows': its first texel, the texel after
// its last (both 0..152) and its colour.
static_assert(ring_width < 256, "a run's ends fit a byte");

// Writes ring row `row`'s runs; says whether it is crowded.
bool make_row_runs(u16 row) {
    u16 texels = static_cast<u16>(row * ring_width);
    u16 list = row_runs_at(row);
    u16 count = 0;
    for (u16 u = 0; u < ring_width;) {
        if (u + 4 <= ring_width && pc::far_b.read32(static_cast<u16>(texels + u)) == 0) {  // four gaps at once
            u = static_cast<u16>(u + 4);
            continue;
        }
        u8 texel = pc::far_b.read8(static_cast<u16>(texels + u));
        if (texel == 0) {
            ++u;
            continue;
        }
        u16 first = u;
        while (++u < ring_width && pc::far_b.read8(static_cast<u16>(texels + u)) == texel) {
        }
        if (count == row_run_capacity) {
            count = too_many_runs;
            break;
        }
        pc::far_b.write32(run_at(list, count), pc::fill_run_entry(static_cast<u8>(first), static_cast<u8>(u), texel));
        ++count;
    }
    pc::far_b.write16(list, count);
    bool crowded = count == too_many_runs;
    if (!crowded) pc::far_b.write32(run_at(list, count), pc::fill_runs_end);
    return crowded;
}

bool is_row_crowded(u16 row) { return pc::far_b.read16(row_runs_at(row)) == too_many_runs; }

// Writes a row's runs again once the first draw has written them all.
void remake_row_runs(u16 row) {
    bool was_crowded = is_row_crowded(row);
    if (make_row_runs(row) == was_crowded) return;
    crowded_rows = static_cast<u16>(was_crowded ? crowded_rows - 1 : crowded_rows + 1);
    frame_rows_stale = true;
}

[[gnu::cold]] void make_all_row_runs() {
    crowded_rows = 0;
    for (u16 row = 0; row < ring_rows; ++row) crowded_rows = static_cast<u16>(crowded_rows + make_row_runs(row));
    frame_rows_stale = true;
}

// The ring offset of the row that scanline k shows.
u16 shown_row_offset(u16 k) {
    u16 o = static_cast<u16>(crawl_scanlines[k].texture_offset + crawl_state.scroll_offset);
    return o >= ring_bytes ? static_cast<u16>(o - ring_bytes) : o;
}

// Rare work, such as this, is marked cold: compiled for size, not speed,
// since the program's code shares its segment with the assets.
[[gnu::cold]] void make_frame_rows() {
    static_assert(span_tables_offset + texture_region_bytes[span_tables] <= 0x10000 - 2 * 256,
                  "far_fill_rows reaches a table's entries with a 32-bit index: table + 2 x 255 stays in the segment");
    u16 at = frame_rows_offset;
    crowded_scanlines = 0;
    for (u16 k = 0; k < scanline_count; ++k) {
        u16 row = static_cast<u16>(shown_row_offset(k) / ring_width);
        if (is_row_crowded(row)) {
            ++crowded_scanlines;
            continue;
        }
        pc::far_b.write32(at, pc::fill_row_entry(run_at(row_runs_at(row), 0), span_table_at(k)));
        at = static_cast<u16>(at + frame_row_bytes);
    }
    pc::far_b.write32(at, pc::fill_row_entry(pc::fill_rows_end, 0));
    frame_rows_scroll = crawl_state.scroll_offset;
    frame_rows_stale = false;
}

// The frame's rows one scroll step on, each scanline's list a row further
// round the ring; while no ring row is crowded every scanline is listed.
void scroll_frame_rows() {
    constexpr u16 last_list = run_at(row_runs_at(ring_rows - 1), 0);
    for (u16 at = frame_rows_offset;; at = static_cast<u16>(at + frame_row_bytes)) {
        u32 entry = pc::far_b.read32(at);
        u16 list = pc::fill_row_list(entry);
        if (list == pc::fill_rows_end) break;
        list = list == last_list ? run_at(row_runs_at(0), 0) : static_cast<u16>(list + row_runs_bytes);
        pc::far_b.write32(at, pc::fill_row_entry(list, pc::fill_row_table(entry)));
    }
    frame_rows_scroll = crawl_state.scroll_offset;
}

void update_frame_rows() {
    u16 scroll = crawl_state.scroll_offset;
    if (!frame_rows_stale && scroll == frame_rows_scroll) return;
    u16 one_step_on = frame_rows_scroll + ring_width == ring_bytes ? 0 : static_cast<u16>(frame_rows_scroll + ring_width);
    if (!frame_rows_stale && crowded_rows == 0 && scroll == one_step_on)
        scroll_frame_rows();
    else
        make_frame_rows();
}

[[gnu::cold]] void draw_crowded_scanlines() {
    for (u16 k = 0; k < scanline_count; ++k) {
        u16 o = shown_row_offset(k);
        if (is_row_crowded(o / ring_width)) draw_span(span_table_at(k), o);
    }
}

void render_line_piece(LineWork& w) {
    pc::far_b.set(crawl_texture);
    u8 piece = w.pieces_done++;
    if (piece < glyph_pieces) {
        if (piece == 0) pc::far_b.fill32(w.slot, 0, slot_bytes / 4);
        u16 first = static_cast<u16>(piece * glyphs_per_piece);
        u16 end = first + glyphs_per_piece < line_chars ? first + glyphs_per_piece : line_chars;
        for (u16 k = first; k < end; ++k)
            render_glyph(glyph_of(text_byte(static_cast<u16>(w.text_pos + k))), static_cast<u16>(w.slot + 8 * k),
                         w.colour);
        return;
    }
    // Past the last slot the next row is the spill, which is never read.
    u16 row = static_cast<u16>(w.slot / ring_width + (piece - glyph_pieces));
    if (row < ring_rows) remake_row_runs(row);
}

void finish_line(LineWork& w) {
    while (w.pieces_done != line_pieces) render_line_piece(w);
}

// Takes the next line's text and colour for the slot at write_offset and
// moves the text and the slot on, as rendering the line does; the pieces
// are left to do.
LineWork begin_line() {
    finish_line(line_work);
    CrawlState& s = crawl_state;
    LineWork w{s.write_offset, s.text_pos, s.line_colour, 0};
    s.text_pos = static_cast<u16>(s.text_pos + line_chars);
    s.write_offset = static_cast<u16>(s.write_offset + slot_bytes);
    u8 next = text_byte(s.text_pos);
    if (next == end_of_text) {
        s.text_pos = 0;
    } else {
        s.line_colour = next;
        s.text_pos = static_cast<u16>(s.text_pos + record_tail);
    }
    if (s.write_offset >= ring_bytes) s.write_offset = 0;
    return w;
}

void advance_crawl() {
    CrawlState& s = crawl_state;
    if (++s.frame_phase < frames_per_scroll) return;
    s.frame_phase = 0;
    s.scroll_offset = static_cast<u16>(s.scroll_offset + ring_width);
    if (s.scroll_offset >= ring_bytes) s.scroll_offset = 0;
    if (++s.row_phase < scrolls_per_line) return;
    s.row_phase = 0;
    line_work = begin_line();
}

}  // namespace

void draw_crawl_scanline(const CrawlScanline& entry, u16 offset) {
    u16 table = span_table_at(scratch_span_table);
    make_span_table(entry, table);
    draw_span(table, offset);
}

void draw_crawl() {
    pc::far_a.set(back_buffer);
    pc::far_b.set(crawl_texture);
    if (!span_tables_made) {
        for (u16 k = 0; k < scanline_count; ++k) make_span_table(crawl_scanlines[k], span_table_at(k));
        make_all_row_runs();
        span_tables_made = true;
    }
    update_frame_rows();
    pc::far_fill_rows(frame_rows_offset);
    if (crowded_scanlines != 0) draw_crowded_scanlines();
    advance_crawl();
    if (line_work.pieces_done != line_pieces) render_line_piece(line_work);
}

void render_crawl_line() {
    line_work = begin_line();
    finish_line(line_work);
}
