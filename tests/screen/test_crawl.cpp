// Perspective text crawl: scanline table, span drawing, line rendering,
// scroll cadence.
#include <algorithm>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "screen_fixture.h"

namespace {

constexpr int record_bytes = 22;

int row_of(const CrawlScanline& e) { return static_cast<u16>(e.screen_offset - e.left_x) / 320; }

TEST_F(ScreenTest, ScanlineTableCoversRows103To199) {
    build_crawl_table();
    ASSERT_EQ(scanline_count, 97);
    for (int k = 0; k < scanline_count; ++k) {
        const CrawlScanline& e = crawl_scanlines[k];
        ASSERT_EQ(e.screen_offset, static_cast<u16>((103 + k) * 320 + e.left_x)) << k;
        ASSERT_EQ(e.texture_offset % 152, 0) << k;
    }
    struct Row {
        int row, left_x, span_width, texture_row;
    } telling[] = {
        {103, 117, 87, 1},    // depth 75
        {104, 117, 87, 2},    // depth 74; 73 and 72 merged away
        {105, 115, 91, 5},    // depth 71
        {125, 76, 169, 37},   // depth 39
        {126, 74, 173, 37},   // fill: 2 wider each side, texture row not advanced
        {127, 74, 173, 38},   // depth 38
        {199, -60, 441, 61},  // depth 15
    };
    for (const Row& r : telling) {
        const CrawlScanline& e = crawl_scanlines[r.row - 103];
        EXPECT_EQ(row_of(e), r.row);
        EXPECT_EQ(e.left_x, r.left_x) << r.row;
        EXPECT_EQ(e.span_width, r.span_width) << r.row;
        EXPECT_EQ(e.texture_offset, r.texture_row * 152) << r.row;
    }
}

// Ring row 0 holds texel u + 1 at column u, so a drawn pixel tells which
// texel it was stretched from.
void fill_ramp_row(u8* ring) {
    for (int u = 0; u < 152; ++u) ring[u] = static_cast<u8>(u + 1);
}

void draw_span(const CrawlScanline& e, u16 offset) {
    pc::far_a.set(back_buffer);
    pc::far_b.set(crawl_texture);
    draw_crawl_scanline(e, offset);
}

TEST_F(ScreenTest, SpanTexelsMatchThePlainDivisionForEveryWidth) {
    fill_ramp_row(ring());
    for (int width = 1; width <= 1200; ++width) {
        // Wide spans start left of the screen so that their far end is on it.
        int left_x = width <= 319 ? 1 : 319 - width;
        int row = 10;
        CrawlScanline e{static_cast<u16>(row * 320 + left_x), 0, static_cast<u16>(width),
                        static_cast<i16>(left_x)};
        draw_span(e, 0);
        for (int i = 0; i < width; ++i) {
            int x = left_x + i;
            if (x < 1 || x > 319) continue;
            ASSERT_EQ(pixel(x, row), i * 152 / width + 1) << "width " << width << " i " << i;
        }
    }
}

// The first record whose text holds `text` (centred in 19 characters).
int record_with(const char* text) {
    for (int r = 0; r < 145; ++r) {
        const char* rec = reinterpret_cast<const char*>(asset_crawl_text) + r * record_bytes;
        if (std::string(rec, 19).find(text) != std::string::npos) return r;
    }
    return -1;
}

class CrawlTest : public ScreenTest {
protected:
    // Draws the crawl at every scroll step over a background of 0xEE and
    // checks every pixel of its rows against the ring by the plain
    // division: the texel, or the background where the texel is 0.
    void expect_every_scroll_shows_the_ring() {
        std::vector<u8> ring_now(ring(), ring() + ring_bytes);
        for (u16 scroll = 0; scroll < ring_bytes; scroll = static_cast<u16>(scroll + ring_width)) {
            std::memset(back(), 0xEE, frame_bytes);
            crawl_state = crawl_start_state;
            crawl_state.scroll_offset = scroll;
            draw_crawl();
            for (int k = 0; k < scanline_count; ++k) {
                const CrawlScanline& e = crawl_scanlines[k];
                int o = (e.texture_offset + scroll) % ring_bytes;
                int row = row_of(e);
                for (int x = 1; x < 320; ++x) {
                    int i = x - e.left_x;
                    int texel = i >= 0 && i < e.span_width ? ring_now[o + i * 152 / e.span_width] : 0;
                    ASSERT_EQ(pixel(x, row), texel != 0 ? texel : 0xEE)
                        << "scroll " << scroll << " row " << row << " x " << x;
                }
            }
        }
    }
};

TEST_F(CrawlTest, EveryScrollDrawsTheScrolledRowsWrappingAtTheRingsEnd) {
    // Every byte of the block is a texel that tells its offset apart from
    // the one a ring's length away, so a row taken from past the ring (or
    // from the wrong side of the wrap) shows.
    build_crawl_table();
    for (u32 i = 0; i < frame_bytes; ++i) ring()[i] = static_cast<u8>(1 + i % 251);
    expect_every_scroll_shows_the_ring();
}

TEST_F(CrawlTest, RowsOfRunsDrawAsTheirTexels) {
    // Runs of one to seven equal texels, neighbours of other colours and
    // gaps, a run at each end of a row; and rows of 63, 64, 65 and 152
    // single-texel runs, about the most a row keeps as runs.
    build_crawl_table();
    u32 x = 12345;
    for (int row = 0; row < 72; ++row) {
        u8* r = ring() + row * 152;
        int alternating[] = {63, 64, 65, 152};
        if (row % 9 < 4) {
            for (int u = 0; u < alternating[row % 9]; ++u) r[u] = static_cast<u8>(u % 2 ? 7 : 8);
            continue;
        }
        for (int u = 0; u < 152;) {
            x = x * 1103515245 + 12345;
            int length = 1 + (x >> 16) % 7;
            u8 colours[] = {0, 64, 65, 66};
            u8 texel = colours[(x >> 24) % 4];
            for (int n = 0; n < length && u < 152; ++n) r[u++] = texel;
        }
    }
    expect_every_scroll_shows_the_ring();
}

TEST_F(CrawlTest, RenderedLinesShowAtTheNextDraw) {
    // Slot 1 is rendered, then slot 0, whose bottom row shades slot 1's
    // top row, after a draw that worked the empty ring's runs out.
    build_crawl_table();
    draw_crawl();
    int upper = record_with("every night from"), lower = record_with("FILE AREAS");
    ASSERT_GE(upper, 0);
    ASSERT_GE(lower, 0);
    crawl_state.text_pos = static_cast<u16>(lower * record_bytes);
    crawl_state.write_offset = slot_bytes;
    render_crawl_line();
    std::vector<u8> slot_1_top(ring() + 8 * 152, ring() + 9 * 152);
    crawl_state.text_pos = static_cast<u16>(upper * record_bytes);
    crawl_state.write_offset = 0;
    render_crawl_line();
    ASSERT_FALSE(std::equal(slot_1_top.begin(), slot_1_top.end(), ring() + 8 * 152));  // shaded
    expect_every_scroll_shows_the_ring();
}

TEST_F(ScreenTest, CrawlDrawsAlikeAfterItsBlockIsClearedAndItsTableBuiltAgain) {
    // As at the start of a second show in the same process: whatever the
    // crawl keeps in its block past the ring is made anew.
    build_crawl_table();
    for (u32 i = 0; i < ring_bytes; ++i) ring()[i] = static_cast<u8>(1 + i % 251);
    draw_crawl();
    std::vector<u8> first(back(), back() + frame_bytes);
    std::memset(back(), 0, frame_bytes);
    std::memset(ring() + ring_bytes, 0, frame_bytes - ring_bytes);
    build_crawl_table();
    crawl_state = crawl_start_state;
    draw_crawl();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), back()));
}

TEST_F(ScreenTest, NearestSpanDrawsColumns1To319Only) {
    build_crawl_table();
    fill_ramp_row(ring());
    std::memset(back(), 0xEE, frame_bytes);
    draw_span(crawl_scanlines[96], 0);
    EXPECT_EQ(pixel(0, 199), 0xEE);    // column 0 is never drawn
    EXPECT_EQ(pixel(1, 199), 61 * 152 / 441 + 1);
    EXPECT_EQ(pixel(319, 199), 379 * 152 / 441 + 1);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(pixel(x, 198), 0xEE) << x;  // nothing wraps up
}

TEST_F(ScreenTest, OnlyTexelZeroIsTransparent) {
    for (int u = 0; u < 152; ++u) ring()[u] = u < 76 ? 64 : 0;  // 64: shading of colour-65 lines
    std::memset(back(), 0x33, frame_bytes);
    CrawlScanline e{50 * 320 + 1, 0, 152, 1};
    draw_span(e, 0);
    EXPECT_EQ(pixel(1, 50), 64);
    EXPECT_EQ(pixel(76, 50), 64);
    EXPECT_EQ(pixel(77, 50), 0x33);  // star behind stays visible
    EXPECT_EQ(pixel(152, 50), 0x33);
}

const u8* glyph(u8 code) { return asset_font8x8 + (code - 32) * 8; }

bool glyph_pixel(const char* rec, int row, int col) {
    if (row < 0 || col < 0) return false;
    return glyph(static_cast<u8>(rec[col / 8]))[row] & (0x80 >> (col % 8));
}

TEST_F(ScreenTest, RenderedLineHasItsColourAndShading) {
    int r = record_with("FILE AREAS");
    ASSERT_GE(r, 0);
    crawl_state.text_pos = static_cast<u16>(r * record_bytes);
    crawl_state.line_colour = 69;
    crawl_state.write_offset = 2 * 1216;
    std::memset(ring(), 0x55, frame_bytes);
    render_crawl_line();
    const char* rec = reinterpret_cast<const char*>(asset_crawl_text) + r * record_bytes;
    const u8* slot = ring() + 2 * 1216;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 152; ++col) {
            u8 expected = 0;
            if (glyph_pixel(rec, row, col))
                expected = 69;
            else if (glyph_pixel(rec, row, col - 1) || glyph_pixel(rec, row - 1, col - 1))
                expected = 68;
            ASSERT_EQ(slot[row * 152 + col], expected) << "row " << row << " col " << col;
        }
    EXPECT_EQ(crawl_state.write_offset, 3 * 1216);
    EXPECT_EQ(crawl_state.text_pos, (r + 1) * record_bytes);
    EXPECT_EQ(crawl_state.line_colour, rec[19]);  // the colour of the next line
}

TEST_F(ScreenTest, ShadingOfTheLastColumnWrapsToColumnZero) {
    int r = record_with("-------------------");  // '-' fills all 8 columns of row 3
    ASSERT_GE(r, 0);
    crawl_state.text_pos = static_cast<u16>(r * record_bytes);
    crawl_state.line_colour = 71;
    crawl_state.write_offset = 0;
    render_crawl_line();
    EXPECT_EQ(ring()[3 * 152 + 151], 71);
    EXPECT_EQ(ring()[4 * 152 + 0], 70);  // p + 1: next ring row
    EXPECT_EQ(ring()[5 * 152 + 0], 70);  // p + 153: the row after
    EXPECT_EQ(ring()[4 * 152 + 1], 70);  // ordinary shading of the first '-'
}

TEST_F(ScreenTest, EndRecordKeepsTheColourAndRestartsTheText) {
    crawl_state.text_pos = 143 * record_bytes;
    crawl_state.line_colour = 65;
    render_crawl_line();
    u8 colour = asset_crawl_text[143 * record_bytes + 19];
    EXPECT_EQ(crawl_state.line_colour, colour);
    EXPECT_EQ(crawl_state.text_pos, 144 * record_bytes);
    render_crawl_line();  // the cut-short last record
    EXPECT_EQ(crawl_state.text_pos, 0);
    EXPECT_EQ(crawl_state.line_colour, colour);  // the first record is drawn in it
    EXPECT_EQ(asset_crawl_text_size, 145u * record_bytes - 2);
}

TEST_F(ScreenTest, LineRunningPastTheTextEndsItAndRestarts) {
    // A position inside the last record: the line reads past the text's
    // end, which shows as blanks and ends the text.
    crawl_state.text_pos = static_cast<u16>(asset_crawl_text_size - 5);
    crawl_state.line_colour = 67;
    crawl_state.write_offset = 0;
    render_crawl_line();
    EXPECT_EQ(crawl_state.text_pos, 0);
    EXPECT_EQ(crawl_state.line_colour, 67);
    // Characters 5..18 are blanks (past the shading of character 4).
    for (int row = 0; row < 8; ++row)
        for (int col = 5 * 8 + 1; col < 152; ++col) ASSERT_EQ(ring()[row * 152 + col], 0) << col;
}

TEST_F(ScreenTest, LastSlotsShadingSpillsPastTheRingOnly) {
    int r = record_with("every night from");  // 'y' reaches the slot's bottom row
    ASSERT_GE(r, 0);
    crawl_state.text_pos = static_cast<u16>(r * record_bytes);
    crawl_state.line_colour = 65;
    crawl_state.write_offset = 8 * 1216;
    std::memset(ring(), 0x55, frame_bytes);
    render_crawl_line();
    EXPECT_EQ(crawl_state.write_offset, 0);  // wrapped to the first slot
    EXPECT_EQ(ring()[8 * 1216 - 1], 0x55);   // the slot before is untouched
    int spilled = 0;
    for (int i = 10944; i < 11097; ++i) spilled += ring()[i] == 64;
    EXPECT_GT(spilled, 0);                   // shading below the ring's last row
    for (int i = 11097; i < 11400; ++i) ASSERT_EQ(ring()[i], 0x55) << i;
}

TEST_F(ScreenTest, ScrollAndRenderCadence) {
    build_crawl_table();
    struct After {
        int frames;
        u8 frame_phase, row_phase;
        u16 scroll_offset, write_offset, text_pos;
    } steps[] = {
        {4, 4, 7, 0, 9728, 0},                 // nothing rendered yet
        {5, 0, 0, 152, 0, 22},                 // first scroll and first render, into slot 8
        {44, 4, 7, 8 * 152, 0, 22},
        {45, 0, 0, 9 * 152, 1216, 44},         // second render, slot 0
        {5 + 40 * 144, 0, 0, (144 * 8 + 1) % 72 * 152, (8 + 145) % 9 * 1216, 0},  // 145 records: text restarts
    };
    int done = 0;
    for (const After& s : steps) {
        for (; done < s.frames; ++done) draw_crawl();
        EXPECT_EQ(crawl_state.frame_phase, s.frame_phase) << s.frames;
        EXPECT_EQ(crawl_state.row_phase, s.row_phase) << s.frames;
        EXPECT_EQ(crawl_state.scroll_offset, s.scroll_offset) << s.frames;
        EXPECT_EQ(crawl_state.write_offset, s.write_offset) << s.frames;
        EXPECT_EQ(crawl_state.text_pos, s.text_pos) << s.frames;
    }
}

// The crawl as described, a line rendered whole when its time comes: its
// own ring and state, every pixel drawn by the plain division.
struct PlainCrawl {
    std::vector<u8> ring = std::vector<u8>(ring_bytes + 153, 0);
    CrawlState s;
    std::vector<u8> text_bytes;
    u8 text(u16 pos) const { return pos < text_bytes.size() ? text_bytes[pos] : 0xFB; }
    void render() {
        for (int k = 0; k < 19; ++k) {
            u8 c = text(s.text_pos++);
            const u8* g = glyph(c >= 32 && c <= 127 ? c : 32);
            for (int r = 0; r < 8; ++r)
                for (int col = 0; col < 8; ++col) {
                    if (!(g[r] & (0x80 >> col))) continue;
                    int p = s.write_offset + 8 * k + 152 * r + col;
                    ring[p] = s.line_colour;
                    ring[p + 1] = ring[p + 153] = static_cast<u8>(s.line_colour - 1);
                }
        }
        if (text(s.text_pos) == 0xFB) {
            s.text_pos = 0;
        } else {
            s.line_colour = text(s.text_pos);
            s.text_pos = static_cast<u16>(s.text_pos + 3);
        }
        s.write_offset = static_cast<u16>((s.write_offset + 1216) % ring_bytes);
    }
    void zero_slot() { std::fill_n(ring.begin() + s.write_offset, 1216, 0); }
    u8 texel(int row, int x) const {
        const CrawlScanline& e = crawl_scanlines[row - 103];
        int i = x - e.left_x;
        if (x < 1 || i < 0 || i >= e.span_width) return 0;
        return ring[(e.texture_offset + s.scroll_offset) % ring_bytes + i * 152 / e.span_width];
    }
    void advance() {
        if (++s.frame_phase < 5) return;
        s.frame_phase = 0;
        s.scroll_offset = static_cast<u16>((s.scroll_offset + 152) % ring_bytes);
        if (++s.row_phase < 8) return;
        s.row_phase = 0;
        zero_slot();
        render();
    }
};

// The built-in assets with a crawl text of these lines, each in colour 69.
std::vector<u8> assets_with_text(std::vector<std::string> lines, std::vector<u8>& text) {
    for (const std::string& line : lines) {
        text.insert(text.end(), line.begin(), line.end());
        text.insert(text.end(), {'E', '\r', '\n'});
    }
    text.resize(text.size() - 2);
    text.back() = 0xFB;
    AssetBytes assets[asset_block::asset_count] = {};
    assets[size_t(AssetId::font8x8)] = {asset_font8x8, static_cast<u16>(asset_font8x8_size)};
    assets[size_t(AssetId::crawl_text)] = {text.data(), static_cast<u16>(text.size())};
    std::vector<u8> block(asset_block::size_for(assets));
    asset_block::write_block(assets, 0, block.data());
    return block;
}

TEST_F(ScreenTest, EveryFrameShowsTheLinesAsIfRenderedWhole) {
    // From a line of text on, past its slot's first showing and a slot
    // rendered again; the shown rows are compared in every frame. In the
    // second text every other line has rows of more runs than a row's
    // list holds, so rows turn crowded and back as their slots are
    // rendered again.
    const std::string w(19, 'w');
    const std::string blank(19, ' ');
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // none: the built-in text
    } cases[] = {
        {"the built-in text", {}},
        {"crowded rows", {w, blank, "  some words here  ", w, blank, w, w, blank, "mmmmmmmmmmmmmmmmmmm", blank, blank}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> text;
        if (c.lines.empty()) {
            text.assign(asset_crawl_text, asset_crawl_text + asset_crawl_text_size);
        } else {
            pc_.set_asset_block(assets_with_text(c.lines, text));
        }
        std::memset(ring(), 0, frame_bytes);
        build_crawl_table();
        crawl_state = crawl_start_state;
        int r = record_with("every night from");
        ASSERT_GE(r, 0);
        if (c.lines.empty()) crawl_state.text_pos = static_cast<u16>(r * record_bytes);
        PlainCrawl plain{.s = crawl_state, .text_bytes = text};
        for (int frame = 1; frame <= 400; ++frame) {
            std::memset(back(), 0, frame_bytes);
            draw_crawl();
            for (int row = 103; row < 200; ++row)
                for (int x = 0; x < 320; ++x)
                    ASSERT_EQ(pixel(x, row), plain.texel(row, x)) << "frame " << frame << " row " << row << " x " << x;
            plain.advance();
            ASSERT_EQ(crawl_state.text_pos, plain.s.text_pos) << frame;
            ASSERT_EQ(crawl_state.line_colour, plain.s.line_colour) << frame;
            ASSERT_EQ(crawl_state.write_offset, plain.s.write_offset) << frame;
        }
    }
}

TEST_F(ScreenTest, EmptyRingDrawsNothing) {
    build_crawl_table();
    for (int frame = 0; frame < 4; ++frame) draw_crawl();
    EXPECT_TRUE(back_all(0));
}

}  // namespace
