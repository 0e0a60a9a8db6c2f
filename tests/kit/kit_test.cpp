// The intro kit's pieces: transliteration, the crawl's layout, the title
// and banner lettering, the closing text, the .COM's composition, the
// output folder, and every refusal of make_intro with its message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "host/common/png_writer.h"
#include "host/kit/build_files.h"
#include "host/kit/colours.h"
#include "host/kit/com_image.h"
#include "host/kit/crawl_layout.h"
#include "host/kit/intro.h"
#include "host/kit/lettering.h"
#include "host/kit/one_bit_picture.h"
#include "host/kit/output_folder.h"
#include "host/kit/png_picture.h"
#include "host/kit/program_file.h"
#include "host/kit/readme.h"
#include "host/kit/signoff.h"
#include "host/kit/staged_folder.h"
#include "host/kit/transliterate.h"
#include "host/kit/web_page.h"
#include "tests/support/directory_listing.h"
#include "tests/support/files.h"
#include "tests/support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

std::string place_and_message(const kit::Fault& f) {
    return "line " + std::to_string(f.line) + ", column " + std::to_string(f.column) + ": " + f.message;
}

std::string ascii_of(const std::string& text, std::string* error = nullptr) {
    std::vector<std::string> lines;
    kit::Fault fault;
    if (!kit::ascii_lines(text, lines, fault)) {
        if (error) *error = place_and_message(fault);
        return "<refused>";
    }
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "|" : "") + lines[i];
    return joined;
}

TEST(Transliteration, ObviousFormsAndRefusals) {
    struct Case {
        const char* text;
        const char* ascii;
        const char* error;
    } cases[] = {
        {"plain ~ text", "plain ~ text", ""},
        {"\u201Cquoted\u201D \u2018so\u2019 \u00ABso\u00BB", "\"quoted\" 'so' \"so\"", ""},
        {"a\u2013b\u2014c\u2026", "a-b-c...", ""},
        {"Caf\u00E9 Z\u00FCrich \u00C6sir Stra\u00DFe \u0141\u00F3d\u017A", "Cafe Zurich AEsir Strasse Lodz", ""},
        {"\u0429\u0443\u043A\u0430 \u0436\u0443\u043A", "Shchuka zhuk", ""},
        {"\u0429\u0418\u0422 \u0401\u0416", "SHCHIT YOZH", ""},   // capitals beside capitals stay capitals
        {"\u043E\u0431\u044A\u0435\u043C", "obem", ""},            // the hard sign leaves no letter
        {"\xEF\xBB\xBFone\r\ntwo\n\nthree\n", "one|two||three", ""},  // mark dropped, final line end adds no line
        {"tab\there", "tab here", ""},
        {"5 \u20AC or \u00A33 \u00B7 Net\u2122 \u00A9 1994 \u00AEx", "5 EUR or GBP3 . NetTM (C) 1994 (R)x", ""},
        {"2\u00BD MB, \u00BE off, 50 m\u00B2", "2 1/2 MB, 3/4 off, 50 m2", ""},  // a fraction after a digit stands apart
        {"\u00B11 \u2264 2 \u2192 \u00BFs\u00ED? \u00A1s\u00ED!", "+/-1 <= 2 -> ?si? !si!", ""},
        {"\uFB01ne\u00ADly\u200B\u2009end", "finely end", ""},  // ligature, soft hyphen, zero width, thin space
        {"ok\nsnow \u2603 man", "<refused>", "line 2, column 6: no ASCII form for U+2603"},
        {"\u00F7", "<refused>", "line 1, column 1: no ASCII form for U+00F7"},
        {"ab\x01", "<refused>", "line 1, column 3: no ASCII form for U+0001"},
        {"ab\xC3", "<refused>", "line 1, column 3: not UTF-8 text"},
        {"\xC0\xAF", "<refused>", "line 1, column 1: not UTF-8 text"},  // overlong '/'
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ascii_of(c.text, &error), c.ascii) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb entry(const std::vector<uint8_t>& palette, int i) { return {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]}; }

TEST(Colours, EachRoleSetsItsEntriesAndTheRestKeepTheProgramsOwn) {
    struct Case {
        const char* text;
        int index;
        Rgb expected;
    } cases[] = {
        {"", 65, {58, 58, 18}},                                    // the program's own, as the DAC shows them
        {"", 68, {13, 5, 63}},
        {"background #000080", 0, {0, 0, 32}},
        {"background #000080", 1, {62, 62, 62}},                   // the ramp is not the background's
        {"text #FF0000", 65, {63, 0, 0}},
        {"text #FF0000", 64, {21, 0, 0}},                          // shading a third of the way from black
        {"background #0000FF\ntext #FF0000", 64, {21, 0, 42}},
        {"title: #00FF00 #003F00", 69, {0, 63, 0}},                // a colon after the role, and a shading
        {"title: #00FF00 #003F00", 68, {0, 16, 0}},
        {"# mine\nsubheading #FFFFFF\nrule #808080", 67, {63, 63, 63}},
        {"# mine\nsubheading #FFFFFF\nrule #808080 # grey", 71, {32, 32, 32}},  // comments
        {"ramp #FFFFFF #000000", 1, {63, 63, 63}},                 // the nearest star
        {"ramp #FFFFFF #000000", 32, {32, 32, 32}},
        {"ramp #FFFFFF #000000", 63, {0, 0, 0}},                   // the farthest
        {"ramp #FF0000 #00FF00 #0000FF", 32, {0, 63, 0}},          // a middle stop halfway
        {"ramp #FFFFFF\nbackground #0000FF", 63, {0, 0, 63}},      // one colour fades to the background
        {"ramp #FFFFFF\nbackground #0000FF", 70, {22, 5, 20}},     // entries of no role stay
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> palette;
        std::string error;
        ASSERT_TRUE(kit::palette_from_colours(c.text, palette, error)) << c.text << ": " << error;
        ASSERT_EQ(palette.size(), 768u);
        EXPECT_EQ(entry(palette, c.index), c.expected) << c.text << " at " << c.index;
    }
}

TEST(Colours, ALineItCannotReadIsRefusedWithItsNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"title #GG0000", "line 1: '#GG0000' is not a colour (#RRGGBB)"},
        {"title FF0000", "line 1: 'FF0000' is not a colour (#RRGGBB)"},
        {"\nglow #FFFFFF", "line 2: no role 'glow' (background, ramp, text, title, subheading, rule)"},
        {"background #000000 #FFFFFF", "line 1: background takes one colour"},
        {"rule", "line 1: rule has no colour"},
        {"text #000000 #111111 #222222", "line 1: text takes a colour and its shading"},
    };
    for (const auto& [text, message] : cases) {
        std::vector<uint8_t> palette;
        std::string error;
        EXPECT_FALSE(kit::palette_from_colours(text, palette, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

int brightness(const Rgb& c) { return (30 * c.r + 59 * c.g + 11 * c.b) / 100; }
int distance(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST(Colours, EveryThemeKeepsTheEffectsApart) {
    ASSERT_GE(kit::theme_names().size(), 4u);
    const int line_colours[] = {65, 67, 69, 71};
    for (const std::string& name : kit::theme_names()) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> p;
        std::string error;
        ASSERT_TRUE(kit::palette_from_colours(kit::theme_colours(name), p, error)) << error;
        const Rgb background = entry(p, 0);
        // The stars brighten as they come nearer, the banner as it ramps, and
        // both start from the background, as in the program's own grey ramp.
        EXPECT_EQ(entry(p, 63), background);
        for (int i = 1; i < 63; ++i) EXPECT_GE(brightness(entry(p, i)), brightness(entry(p, i + 1))) << i;
        EXPECT_GE(brightness(entry(p, 1)) - brightness(background), 40);
        for (int c : line_colours) {
            EXPECT_GE(brightness(entry(p, c)) - brightness(background), 25) << c << " reads on the background";
            EXPECT_LT(brightness(entry(p, c - 1)), brightness(entry(p, c))) << c << "'s shading lies under it";
            for (int d = c + 2; d <= 71; d += 2)
                EXPECT_GE(distance(entry(p, c), entry(p, d)), 24) << c << " and " << d << " differ";
        }
        // The title sparkles over the stars: none of them takes its colour.
        for (int i = 1; i < 64; ++i) EXPECT_GE(distance(entry(p, 69), entry(p, i)), 20) << "ramp entry " << i;
    }
}

// A picture of `width` x `height` pixels, each (r, g, b, a) from `paint`.
template <typename Paint>
kit::RgbaPicture picture(int width, int height, Paint paint) {
    kit::RgbaPicture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<uint8_t, 4> c = paint(x, y);
            p.rgba.insert(p.rgba.end(), c.begin(), c.end());
        }
    return p;
}

constexpr std::array<uint8_t, 4> white{255, 255, 255, 255}, black{0, 0, 0, 255}, clear{0, 0, 0, 0};

// The nine tiles whose pixel (x, y) of the tiles side by side (216 x 16) is
// `set(x, y)`, packed as the title's glyphs.
template <typename Set>
std::vector<uint8_t> tiles_where(Set set) {
    std::vector<uint8_t> glyphs(432, 0);
    for (int x = 0; x < 216; ++x)
        for (int y = 0; y < 16; ++y)
            if (set(x, y)) glyphs[size_t(x / 24 * 48 + y * 3 + x % 24 / 8)] |= uint8_t(0x80 >> (x % 8));
    return glyphs;
}

TEST(Logo, TheTilesTakeThePicturesInkAtTheirPlaces) {
    // The picture's left half, top half inked: the first four tiles' top
    // rows whole, the fifth's first twelve columns (bytes FF F0 00).
    auto left_top = [](int x, int y) { return x < 108 && y < 8; };
    auto small = [](int x, int) { return x >= 100 && x < 116; };  // 16 of 20 columns, centred
    auto half = [](int w, int h, auto ink, auto ground) {
        return picture(w, h, [=](int x, int y) { return x < w / 2 && y < h / 2 ? ink : ground; });
    };
    struct Case {
        const char* what;
        kit::RgbaPicture picture;
        kit::PictureOptions options;
        std::vector<uint8_t> tiles;
    } cases[] = {
        {"light on dark, one to one", half(216, 16, white, black), {}, tiles_where(left_top)},
        {"twice the size", half(432, 32, white, black), {}, tiles_where(left_top)},
        {"dark on light, told by the border", half(216, 16, black, white), {}, tiles_where(left_top)},
        {"dark on transparent", half(216, 16, black, clear), {}, tiles_where(left_top)},
        {"light ink asked for on a light ground", half(216, 16, black, white), {.ink = kit::Ink::light},
         tiles_where([&](int x, int y) { return !left_top(x, y); })},
        // spanning 280 columns, what lies under the gaps is left out
        {"span", half(280, 16, white, black), {.fit = kit::LogoFit::span}, tiles_where(left_top)},
        {"a small picture centred", picture(20, 16, [](int x, int) { return x >= 2 && x < 18 ? white : black; }), {},
         tiles_where(small)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> tiles;
        std::string error;
        ASSERT_TRUE(kit::logo_tiles(c.picture, c.options, tiles, error)) << c.what << ": " << error;
        EXPECT_EQ(tiles, c.tiles) << c.what;
    }
    std::vector<uint8_t> tiles = tiles_where(left_top);
    EXPECT_EQ(std::vector<uint8_t>(tiles.begin() + 4 * 48, tiles.begin() + 4 * 48 + 3),
              (std::vector<uint8_t>{0xFF, 0xF0, 0x00}));
    EXPECT_EQ(tiles_where(small)[4 * 48 + 15 * 3], 0x0F);  // tile 4 holds columns 96 to 119
}

TEST(Logo, AGreyIsAnOrderedDitherOrNothing) {
    const std::array<uint8_t, 4> quarter{64, 64, 64, 255};
    kit::RgbaPicture grey = picture(216, 16, [&](int x, int) { return x < 108 ? quarter : black; });
    std::vector<uint8_t> tiles;
    std::string error;
    EXPECT_FALSE(kit::logo_tiles(grey, {}, tiles, error));
    EXPECT_EQ(error, "nothing of the picture is left at 216 x 16 pixels (its ink taken as light on dark)");
    ASSERT_TRUE(kit::logo_tiles(grey, {.dither = true}, tiles, error)) << error;
    // A quarter sets the pattern's places 0 to 3: columns 0 and 2 of rows 0 and 2 of every four.
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(tiles[size_t(r * 3)], r % 2 == 0 ? 0xAA : 0x00) << "row " << r;
    EXPECT_EQ(tiles[5 * 48], 0) << "black stays black";
}

TEST(BannerPicture, APictureOfTheBannersSizeIsItsBitmap) {
    kit::RgbaPicture p = picture(256, 6, [](int x, int y) { return x == y || x == 255 ? white : black; });
    std::vector<uint8_t> bitmap;
    std::string error;
    ASSERT_TRUE(kit::banner_picture(p, {}, bitmap, error)) << error;
    ASSERT_EQ(bitmap.size(), 192u);
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(bitmap[size_t(y * 32)], 0x80 >> y) << y;
        EXPECT_EQ(bitmap[size_t(y * 32 + 31)], 0x01) << y;
    }
    EXPECT_EQ(std::count(bitmap.begin(), bitmap.end(), 0), 192 - 12);
}

std::string shown(const std::vector<kit::CrawlLine>& lines) {
    std::string out;
    for (const kit::CrawlLine& l : lines) out += std::string(1, char(l.colour)) + ":" + l.text + "|";
    return out;
}

TEST(CrawlLayout, WrapsSplitsCentresAndKeepsBlankLines) {
    struct Case {
        std::vector<std::string> in;
        const char* out;  // colour:text per line
    } cases[] = {
        // Words fill 19 columns; the next word that does not fit starts a line.
        {{"Dive in. The water is warm and the files are fresh"},
         "A:Dive in. The water|A:is warm and the|A:files are fresh|"},
        // A word longer than 19 is cut after 18 characters and a hyphen.
        {{"Supercalifragilisticexpialidocious!"}, "A:Supercalifragilist-|A:icexpialidocious!|"},
        {{"  spaced    out  ", "", "x"}, "A:spaced out|A:|A:x|"},
        {{"# STEEL REEF", "## since 1994"}, "E:    STEEL REEF|C:    since 1994|"},
        {{"# A heading that needs two lines"}, "E:  A heading that|E:  needs two lines|"},
        {{"---", " --- "}, "G:-------------------|G:-------------------|"},
        {{"#nospace", "----"}, "A:#nospace|A:----|"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(kit::crawl_lines(c.in)), c.out) << c.in[0];
}

TEST(CrawlLayout, RecordsLeadInColourOfTheNextLineAndEndByte) {
    std::vector<uint8_t> records = kit::crawl_records({{"HELLO", 'E'}, {"world", 'A'}});
    ASSERT_EQ(records.size(), 21u * 22 - 2);
    std::string blank(19, ' ');
    for (size_t r = 0; r < 18; ++r)
        EXPECT_EQ(std::string(records.begin() + long(r * 22), records.begin() + long(r * 22 + 22)), blank + "A\r\n");
    // The last blank line's colour byte sets the heading's colour.
    EXPECT_EQ(std::string(records.begin() + 18 * 22, records.begin() + 19 * 22), blank + "E\r\n");
    EXPECT_EQ(std::string(records.begin() + 19 * 22, records.begin() + 20 * 22), "HELLO" + std::string(14, ' ') + "A\r\n");
    EXPECT_EQ(std::string(records.begin() + 20 * 22, records.end()), "world" + std::string(14, ' ') + "\xFB");
}

TEST(CrawlLayout, TheFrameOfALineCountsTheRowsBeforeIt) {
    // Rows come every 40 frames from frame 5, the text after 19 blank rows.
    const std::vector<std::string> text = {"# A", "a line long enough to take two rows", "x"};
    EXPECT_EQ(kit::frame_showing_line(text, 1), 5u + 40 * 19);
    EXPECT_EQ(kit::frame_showing_line(text, 2), 5u + 40 * 20);
    EXPECT_EQ(kit::frame_showing_line(text, 3), 5u + 40 * 22);
    EXPECT_EQ(kit::frame_showing_line(text, 0), 0u);
    EXPECT_EQ(kit::frame_showing_line(text, 4), 0u);
}

TEST(Title, TheKitFontsBuiltInLettersAreTheBuiltInGlyphs) {
    std::vector<uint8_t> glyphs;
    kit::Fault error;
    ASSERT_TRUE(kit::make_title("steelreef", glyphs, error)) << error.message;
    ASSERT_EQ(glyphs.size(), 432u);
    const int builtin_order[9] = {0, 1, 2, 2, 3, 4, 5, 5, 6};
    for (int j = 0; j < 9; ++j)
        EXPECT_TRUE(std::equal(glyphs.begin() + j * 48, glyphs.begin() + j * 48 + 48,
                               asset_title_glyphs + builtin_order[j] * 48))
            << "letter " << j;
}

TEST(Title, AShortWordIsCentredBetweenEmptyGlyphs) {
    std::vector<uint8_t> ox, o, x;
    kit::Fault error;
    ASSERT_TRUE(kit::make_title("OX", ox, error) && kit::make_title("O", o, error) && kit::make_title("X", x, error));
    auto glyph = [](const std::vector<uint8_t>& g, int j) { return std::vector<uint8_t>(g.begin() + j * 48, g.begin() + j * 48 + 48); };
    const std::vector<uint8_t> empty(48, 0);
    // (9 - 2) / 2 = 3 empty glyphs before "OX"; (9 - 1) / 2 = 4 before "O".
    for (int j : {0, 1, 2, 5, 6, 7, 8}) EXPECT_EQ(glyph(ox, j), empty) << j;
    EXPECT_EQ(glyph(ox, 3), glyph(o, 4));
    EXPECT_EQ(glyph(ox, 4), glyph(x, 4));
    EXPECT_NE(glyph(ox, 3), empty);
}

int differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += __builtin_popcount(unsigned(a[i] ^ b[i]));
    return n;
}

TEST(Banner, EveryLetterReadsApart) {
    kit::Fault error;
    std::vector<uint8_t> reef, beef;
    ASSERT_TRUE(kit::make_banner("REEF", reef, error) && kit::make_banner("BEEF", beef, error)) << error.message;
    EXPECT_GE(differing_pixels(reef, beef), 3);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<std::vector<uint8_t>> drawn(letters.size());
    for (size_t i = 0; i < letters.size(); ++i)
        ASSERT_TRUE(kit::make_banner(std::string(1, letters[i]), drawn[i], error)) << letters[i];
    for (size_t i = 0; i < letters.size(); ++i)
        for (size_t k = i + 1; k < letters.size(); ++k)
            EXPECT_GE(differing_pixels(drawn[i], drawn[k]), 3) << letters[i] << " and " << letters[k];
}

TEST(Banner, ALineIsCentredInRowsZeroToFour) {
    std::vector<uint8_t> bitmap;
    kit::Fault error;
    ASSERT_TRUE(kit::make_banner("I", bitmap, error));  // "###" over ".#.": columns 126 to 128
    ASSERT_EQ(bitmap.size(), 192u);
    EXPECT_EQ(bitmap[15], 0x03);
    EXPECT_EQ(bitmap[16], 0x80);
    EXPECT_EQ(bitmap[32 + 15], 0x01);
    EXPECT_EQ(bitmap[32 + 16], 0x00);
    EXPECT_EQ(std::count(bitmap.begin(), bitmap.end(), 0), 192 - 7) << "nothing else set: 2 + 1 + 1 + 1 + 2 bytes";
}

TEST(Signoff, LinesJoinedWithCrLfAndLimitsOfTheScreen) {
    std::vector<uint8_t> text;
    kit::Fault error;
    ASSERT_TRUE(kit::make_signoff({"one  ", "two", "", " "}, text, error));
    EXPECT_EQ(std::string(text.begin(), text.end()), "one\r\ntwo");
    EXPECT_TRUE(kit::make_signoff(std::vector<std::string>(25, "x"), text, error));
    EXPECT_TRUE(kit::make_signoff({std::string(79, 'x')}, text, error));
    EXPECT_FALSE(kit::make_signoff(std::vector<std::string>(26, "x"), text, error));
    EXPECT_EQ(error.message, "the closing text has 26 lines; the screen shows 25");
    EXPECT_EQ(error.line, 26u);
    EXPECT_FALSE(kit::make_signoff({"x", std::string(80, 'y')}, text, error));
    EXPECT_EQ(error.message, "line 2 of the closing text has 80 characters; at most 79 fit a line");
    EXPECT_EQ(error.line, 2u);
    EXPECT_EQ(error.column, 80u);
}

// A program image as the kit reads one: a short jump, then at offset 2 the
// place of the asset block while the program runs (here A000h).
std::vector<uint8_t> test_image() { return {0xEB, 0x02, 0x00, 0xA0, 0x90, 0x90}; }

TEST(WebPage, Base64AsTheStandardWritesIt) {
    // the test vectors of RFC 4648, and every byte value in a group
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\0", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(kit::base64(std::vector<uint8_t>(bytes.begin(), bytes.end())), text) << text;
}

TEST(WebPage, TheAssetsTakeThePagesEmptyPlace) {
    const std::string place = "<script type=\"application/octet-stream\" id=\"vumintro-assets\">";
    std::string page, error;
    ASSERT_TRUE(kit::page_with_assets("<p>" + place + "</script><script src=x>", {'f', 'o', 'o'}, page, error));
    EXPECT_EQ(page, "<p>" + place + "Zm9v</script><script src=x>");
    // a page whose place is already taken, or that has none, is not a page to fill
    for (const std::string& html : {"<p>" + place + "Zm9v</script>", std::string("<p>")}) {
        EXPECT_FALSE(kit::page_with_assets(html, {1}, page, error)) << html;
        EXPECT_NE(error.find("no place"), std::string::npos);
    }
}

TEST(WebPage, TheOneFilePageCarriesScriptProgramAndAssets) {
    const std::string assets = "<script type=\"application/octet-stream\" id=\"vumintro-assets\"></script>";
    const std::string script = "<script src=\"vumintro.js\"></script>";
    const std::string program = "<script type=\"application/octet-stream\" id=\"vumintro-wasm\"></script>";
    const std::vector<uint8_t> js = {'f', '(', ')', ';'};
    std::string page, error;
    ASSERT_TRUE(kit::one_file_page(assets + script + "<p>" + program, js, {'w', 'a', 's', 'm'}, {'f', 'o', 'o'}, page,
                                   error))
        << error;
    EXPECT_EQ(page, "<script type=\"application/octet-stream\" id=\"vumintro-assets\">Zm9v</script>"
                    "<script>f();</script><p>"
                    "<script type=\"application/octet-stream\" id=\"vumintro-wasm\" data-length=\"8\">d2FzbQ==</script>");
    // a script that would end its element early, and pages without one of the places
    struct Case {
        std::string html, script, error;
    } cases[] = {
        {assets + script + program, "a = '</SCRIPT>';", "</script"},
        {assets + script + program, "if (a <!--b) f();", "</script"},
        {assets + program, "f();", "no place"},
        {assets + script, "f();", "no place"},
        {script + program, "f();", "no place"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(kit::one_file_page(c.html, std::vector<uint8_t>(c.script.begin(), c.script.end()), {1}, {}, page,
                                        error))
            << c.html << " " << c.script;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(WebPage, TheHeadNamesTheIntroForTabsAndLinkPreviews) {
    const std::string page = "<head><title>vumintro</title></head>";
    EXPECT_EQ(kit::page_with_head(page, {}), page);
    EXPECT_EQ(kit::page_with_head(page, {.title = "A&B <BBS>", .description = "say \"hi\"", .image = "preview.png"}),
              "<head><title>A&amp;B &lt;BBS&gt;</title>\n"
              "<meta property=\"og:title\" content=\"A&amp;B &lt;BBS&gt;\">\n"
              "<meta name=\"description\" content=\"say &quot;hi&quot;\">\n"
              "<meta property=\"og:description\" content=\"say &quot;hi&quot;\">\n"
              "<meta property=\"og:image\" content=\"preview.png\"></head>");
    EXPECT_EQ(kit::page_with_head("<p>no head", {.title = "X"}), "<p>no head");
    // the page's own elements (the show's page has them) take the new content, each once
    const std::string own = "<head><title>show</title>\n<meta name=\"description\" content=\"built-in\">\n"
                            "<meta property=\"og:image\" content=\"preview.png\"></head>";
    EXPECT_EQ(kit::page_with_head(own, {.title = "OX", .description = "mine", .image = "p.png"}),
              "<head><title>OX</title>\n<meta property=\"og:title\" content=\"OX\">\n"
              "<meta property=\"og:description\" content=\"mine\">\n<meta name=\"description\" content=\"mine\">\n"
              "<meta property=\"og:image\" content=\"p.png\"></head>");
    // an intro of its own without a preview drops the built-in one's
    EXPECT_EQ(kit::page_with_head(own, {.title = "OX"}),
              "<head><title>OX</title>\n<meta property=\"og:title\" content=\"OX\">\n"
              "<meta name=\"description\" content=\"built-in\"></head>");
    EXPECT_EQ(kit::page_with_head(own, {}), own);
}

TEST(ComImage, TheAssetBlockFollowsTheImageWithinTheSegment) {
    std::string error;
    EXPECT_EQ(kit::asset_room(test_image()), 0x6000u);
    std::vector<uint8_t> block(0x6000, 7);
    std::vector<uint8_t> com = kit::compose_com(test_image(), block, error);
    ASSERT_EQ(com.size(), 6u + 0x6000);
    EXPECT_TRUE(std::equal(com.begin(), com.begin() + 6, test_image().begin()));
    block.push_back(7);
    EXPECT_TRUE(kit::compose_com(test_image(), block, error).empty());
    EXPECT_EQ(error, "the assets take 24577 bytes; this program carries at most 24576");
    EXPECT_TRUE(kit::compose_com({0x90, 0x90, 0x00, 0xA0}, {}, error).empty());
}

// A module whose 31 sample slots each say 32767 words.
std::string huge_module(std::string module) {
    for (int slot = 0; slot < 31; ++slot) {
        module[size_t(20 + slot * 30 + 22)] = char(0x7F);
        module[size_t(20 + slot * 30 + 23)] = char(0xFF);
    }
    return module;
}

// An MZ header's 16-bit field at `at`.
unsigned field(const std::vector<uint8_t>& exe, size_t at) { return exe[at] | exe[at + 1] << 8; }

TEST(ProgramFile, AComWhileTheAssetsFitAndAnExeWithTheModuleAfterTheSegmentOtherwise) {
    host::AssetSet assets = host::builtin_assets();
    std::string error;
    kit::ProgramFile program;
    ASSERT_TRUE(kit::compose_program(test_image(), assets, program, error)) << error;
    EXPECT_EQ(program.name, "VUMINTRO.COM");
    EXPECT_EQ(program.bytes, kit::compose_com(test_image(), host::asset_block_of(assets), error));

    // A module that passes the test image's 6000h bytes of room.
    std::vector<uint8_t>& module = assets[size_t(AssetId::module)];
    module.resize(0x7000);
    for (size_t i = 0; i < module.size(); ++i) module[i] = uint8_t(i * 7);
    ASSERT_TRUE(kit::compose_program(test_image(), assets, program, error)) << error;
    EXPECT_EQ(program.name, "VUMINTRO.EXE");
    const std::vector<uint8_t>& exe = program.bytes;
    const size_t size = 32 + 0xFF00 + module.size();
    ASSERT_EQ(exe.size(), size);
    EXPECT_EQ(std::string(exe.begin(), exe.begin() + 2), "MZ");
    struct Field {
        size_t at;
        size_t value;
        const char* what;
    } fields[] = {
        {0x02, size % 512, "bytes in the last page"}, {0x04, (size + 511) / 512, "pages"},
        {0x06, 0, "no relocations"},                  {0x08, 2, "a header of two paragraphs"},
        {0x0A, 0, "no memory needed past the image"}, {0x0C, 0xFFFF, "all memory wanted"},
        {0x0E, 0xFFF0, "SS: the PSP"},                {0x10, 0xFFFE, "SP: the segment's top"},
        {0x14, 0x100, "IP: as a .COM's"},             {0x16, 0xFFF0, "CS: the PSP"},
    };
    for (const Field& f : fields) EXPECT_EQ(field(exe, f.at), f.value) << f.what;
    // The load image: the .COM of the other assets, zeros to the end of the
    // segment, then the module.
    host::AssetSet others = assets;
    others[size_t(AssetId::module)].clear();
    std::vector<uint8_t> com = kit::compose_com(test_image(), host::asset_block_of(others), error);
    const uint32_t far_size = 0x7000;
    com[6 + 6] = uint8_t(far_size);  // the block's far module field
    com[6 + 7] = uint8_t(far_size >> 8);
    EXPECT_TRUE(std::equal(com.begin(), com.end(), exe.begin() + 32));
    EXPECT_TRUE(std::all_of(exe.begin() + 32 + long(com.size()), exe.begin() + 32 + 0xFF00, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(module.begin(), module.end(), exe.begin() + 32 + 0xFF00));

    // Even without the module the assets do not fit: refused, with the
    // figure (the built-in block less its text and module, and this text).
    assets[size_t(AssetId::crawl_text)].assign(0x6000, ' ');
    EXPECT_FALSE(kit::compose_program(test_image(), assets, program, error));
    const size_t others_bytes = host::asset_block_of(host::builtin_assets()).size() - asset_crawl_text_size -
                                asset_builtin_module_size + 0x6000;
    EXPECT_EQ(error, "the assets other than the module take " + std::to_string(others_bytes) +
                         " bytes; this program carries at most 24576");
}

kit::BuildFiles test_build(std::vector<kit::IntroFile> page = {}) {
    const kit::BuildFiles built = kit::builtin_build_files();
    return {.program_image = test_image(),
            .dosbox_conf = {'c', 'o', 'n', 'f'},
            .boot_sector = built.boot_sector,
            .resident_layer = built.resident_layer,
            .dos_manual = {'m'},
            .page = std::move(page)};
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string repeated(const std::string& line, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += line;
    return text;
}

// The file `name` (8.3) of a 1.44 MB FAT12 floppy image, read as DOS
// would: from the root directory's entry along the FAT's chain.
std::vector<uint8_t> floppy_file(const std::vector<uint8_t>& image, const std::string& name) {
    auto word = [&](size_t at) { return uint32_t(image.at(at) | image.at(at + 1) << 8); };
    const uint32_t reserved = word(14), fat = reserved * 512, root = (reserved + 18) * 512;
    const uint32_t data = root + 14 * 512;
    std::string entry = name.substr(0, name.find('.'));
    entry += std::string(8 - entry.size(), ' ') + name.substr(name.find('.') + 1);
    for (uint32_t at = root; at < data; at += 32) {
        if (std::string(image.begin() + at, image.begin() + at + 11) != entry) continue;
        std::vector<uint8_t> bytes;
        const uint32_t size = word(at + 28) | word(at + 30) << 16;
        for (uint32_t cluster = word(at + 26); bytes.size() < size && cluster >= 2 && cluster < 0xFF0;) {
            const auto from = image.begin() + data + (cluster - 2) * 512;
            bytes.insert(bytes.end(), from, from + std::min<uint32_t>(512, size - uint32_t(bytes.size())));
            const uint32_t pair = word(fat + cluster * 3 / 2);
            cluster = cluster & 1 ? pair >> 4 : pair & 0xFFF;
        }
        return bytes;
    }
    return {};
}

TEST(MakeIntro, EachRefusalSaysWhatIsWrongAndWhere) {
    const kit::RgbaPicture dot = picture(8, 8, [](int x, int y) { return x == 3 && y == 3 ? white : black; });
    const size_t builtin_block = host::asset_block_size(host::builtin_assets());
    const size_t builtin_crawl = host::builtin_assets()[size_t(AssetId::crawl_text)].size();
    const size_t builtin_module = host::builtin_assets()[size_t(AssetId::module)].size();
    std::string module = std::string(reinterpret_cast<const char*>(asset_builtin_module), asset_builtin_module_size);
    struct Case {
        const char* what;
        kit::KitInputs inputs;
        kit::Refusal refusal;
    } cases[] = {
        {"character", {.text = "fine\nlet it \u2603"}, {"text", {2, 8, "no ASCII form for U+2603"}}},
        // the place is the first character that does not fit
        {"banner too long", {.banner = std::string(60, 'M')},
         {"banner", {1, 43, "the banner line is 359 pixels wide, the banner 256: 42 of its 60 characters fit"}}},
        {"banner character", {.banner = "50 \u00B0C"}, {"banner", {1, 4, "no ASCII form for U+00B0"}}},
        {"banner of two lines", {.banner = "ONE\nTWO"}, {"banner", {2, 0, "one line only"}}},
        {"title too long", {.title = "TENLETTERS"}, {"title", {0, 0, "the title has 10 characters; it takes one to 9"}}},
        {"title empty", {.title = ""}, {"title", {0, 0, "the title has 0 characters; it takes one to 9"}}},
        {"title character", {.title = "A&B"},
         {"title", {1, 2, "the title font has no '&' (character 2); it has  !'+-.0123456789?ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}},
        // After a character that becomes two letters (\u00C6: AE) the place
        // is still where the user typed it, and a character fits when both
        // its letters do.
        {"title character after two letters", {.title = "\u00C6B&"},
         {"title", {1, 3, "the title font has no '&' (character 3); it has  !'+-.0123456789?ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}},
        {"banner character after two letters", {.banner = "\u00C6~"},
         {"banner", {1, 2, "the banner font has no '~' (character 2)"}}},
        {"banner too long by half a character", {.banner = std::string(42, 'M') + "\u00C6"},
         {"banner", {1, 43, "the banner line is 260 pixels wide, the banner 256: 42 of its 43 characters fit"}}},
        {"closing text too wide after two letters", {.signoff = "ok\n\u00C6" + std::string(79, 'x')},
         {"signoff", {2, 79, "line 2 of the closing text has 81 characters; at most 79 fit a line"}}},
        {"module refused", {.tune = bytes_of(std::string(600, 'x'))},
         {"tune", {0, 0, "the player refuses it: the file ends inside its header or its patterns"}}},
        {"module refused by channels", {.tune = bytes_of(module.substr(0, 1080) + "10CH" + module.substr(1084))},
         {"tune", {0, 0, "the player refuses it: not a module this player plays: its signature gives no channel count from 1 to 8"}}},
        // Every slot says 32767 words, which the file does not hold: the
        // loader asks for one pattern of 8 channels (161 paragraphs) and 31
        // samples of 4095 + 2 paragraphs, 1987 KB. The room is 640 KB less
        // DOS's 2, the program's 64, the two frame buffers' 125, the sound
        // buffers' 9 and the player's eight channel buffers' 32.
        {"module too large for 640 KB", {.tune = bytes_of(huge_module(module))},
         {"tune", {0, 0, "the module's patterns and samples need 1987 KB of memory, and a 640 KB PC leaves 405 KB "
                         "for them beside the program, its sound buffers and its frame buffers"}}},
        // Another tracker's module is named as such, not refused for a field it happens to spoil.
        {"XM module", {.tune = bytes_of("Extended Module: song" + std::string(3000, '\x7F'))},
         {"tune", {0, 0, "the player refuses it: it is an XM module; this player plays MOD modules only"}}},
        {"S3M module", {.tune = bytes_of(std::string(44, 's') + "SCRM" + std::string(3000, '\x7F'))},
         {"tune", {0, 0, "the player refuses it: it is an S3M module; this player plays MOD modules only"}}},
        {"font", {.font = std::vector<uint8_t>(767)},
         {"font", {0, 0, "the font is 767 bytes; a font is 768 (codes 32 to 127, eight rows of eight pixels each)"}}},
        {"closing text", {.signoff = std::string(30, '\n') + "x"},
         {"signoff", {26, 0, "the closing text has 31 lines; the screen shows 25"}}},
        {"colours", {.colours = "title #FF8000\nstars #FFFFFF\n"},
         {"colours", {0, 0, "line 2: no role 'stars' (background, ramp, text, title, subheading, rule)"}}},
        {"logo with nothing in it", {.logo = picture(8, 8, [](int, int) { return black; })},
         {"logo", {0, 0, "nothing of the picture is left at 216 x 16 pixels (its ink taken as light on dark)"}}},
        {"logo too large", {.logo = kit::RgbaPicture{4097, 1, std::vector<uint8_t>(4097 * 4)}},
         {"logo", {0, 0, "the picture is 4097 x 1 pixels; at most 4096 a side and 4194304 in all"}}},
        {"logo and title", {.title = "OX", .logo = dot}, {"logo", {0, 0, "give it or the title, not both"}}},
        {"banner picture and line", {.banner = "CALL", .banner_image = dot},
         {"banner_image", {0, 0, "give it or the banner, not both"}}},
        // Past the block format's 65535 bytes the block cannot be made at all.
        {"assets past any block", {.text = repeated("abcdefghijklmnopqr\n", 2631)},
         {"text", {0, 0, "the assets other than the module take " +
                             std::to_string(builtin_block - builtin_module - builtin_crawl + (19 + 2631) * 22 - 2) +
                             " bytes; this program carries at most 24576"}}},
    };
    for (const Case& c : cases) {
        kit::Intro intro = kit::make_intro(c.inputs, test_build());
        ASSERT_EQ(intro.refusals.size(), 1u) << c.what;
        const kit::Refusal& r = intro.refusals[0];
        EXPECT_EQ(r.field, c.refusal.field) << c.what;
        EXPECT_EQ(r.fault.line, c.refusal.fault.line) << c.what;
        EXPECT_EQ(r.fault.column, c.refusal.fault.column) << c.what;
        EXPECT_EQ(r.fault.message, c.refusal.fault.message) << c.what;
        EXPECT_TRUE(intro.files.empty()) << c.what;
    }
}

TEST(MakeIntro, EveryRefusedInputIsReportedAtOnce) {
    kit::Intro intro = kit::make_intro({.text = "\u2603", .title = "A&B", .signoff = "fine"}, test_build());
    std::vector<std::string> fields;
    for (const kit::Refusal& r : intro.refusals) fields.push_back(r.field);
    EXPECT_EQ(fields, (std::vector<std::string>{"text", "title"}));
}

TEST(MakeIntro, AnIntroOfOnesOwnCarriesItsAssetsInTheComAndThePage) {
    const std::string place = "<script type=\"application/octet-stream\" id=\"vumintro-assets\"></script>";
    const std::string html = "<p>" + place + "<script src=\"vumintro.js\"></script>"
                             "<script type=\"application/octet-stream\" id=\"vumintro-wasm\"></script>";
    kit::KitInputs inputs{.text = "# HI\nthere", .title = "OX", .banner = "CALL NOW", .signoff = "bye\r\nnow\r\n"};
    kit::Intro intro = kit::make_intro(
        inputs, test_build({{"index.html", bytes_of(html)}, {"vumintro.js", {'j'}}, {"vumintro.wasm", {'w'}}}));
    ASSERT_TRUE(intro.refusals.empty()) << intro.refusals[0].fault.message;
    EXPECT_EQ(intro.assets[size_t(AssetId::title_glyphs)].size(), 432u);
    EXPECT_EQ(std::string(intro.assets[size_t(AssetId::signoff_text)].begin(),
                          intro.assets[size_t(AssetId::signoff_text)].end()),
              "bye\r\nnow");
    EXPECT_EQ(intro.assets[size_t(AssetId::crawl_text)].size(), 21u * 22 - 2);
    std::vector<uint8_t> block = host::asset_block_of(intro.assets);
    EXPECT_EQ(intro.program.name, "VUMINTRO.COM");
    ASSERT_EQ(intro.program.bytes.size(), test_image().size() + block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), intro.program.bytes.begin() + long(test_image().size())));

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> paths;
    for (const kit::IntroFile& f : intro.files) {
        paths.push_back(f.path);
        files[f.path] = f.bytes;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"VUMINTRO.COM", "DOSBOX.CONF", "VUMINTRO.IMG", "assets/font8x8.bin",
                                                "assets/crawl.txt",
                                                "assets/title.bin", "assets/banner.bin", "assets/signoff.txt",
                                                "assets/tune.mod", "README.TXT", "web/index.html", "web/vumintro.js",
                                                "web/vumintro.wasm", "web/vumintro.html"}));
    EXPECT_EQ(files["VUMINTRO.COM"], intro.program.bytes);
    EXPECT_EQ(floppy_file(files["VUMINTRO.IMG"], "VUMINTRO.COM"), intro.program.bytes);
    EXPECT_EQ(floppy_file(files["VUMINTRO.IMG"], "VUMINTRO.TXT"), std::vector<uint8_t>{'m'});
    EXPECT_EQ(files["assets/title.bin"], intro.assets[size_t(AssetId::title_glyphs)]);
    std::string page;
    std::string error;
    ASSERT_TRUE(kit::page_with_assets(html, block, page, error));
    EXPECT_EQ(files["web/index.html"], bytes_of(page));
    EXPECT_EQ(files["web/vumintro.js"], std::vector<uint8_t>{'j'});
    ASSERT_TRUE(kit::one_file_page(html, {'j'}, {'w'}, block, page, error));
    EXPECT_EQ(files["web/vumintro.html"], bytes_of(page));
}

TEST(MakeIntro, ATuneTooLargeForTheComMakesAnExeThatTheReadmeNames) {
    std::string module(reinterpret_cast<const char*>(asset_builtin_module), asset_builtin_module_size);
    module.resize(0x7000);  // past the test image's room; the loader reads no further than the built-in tune
    kit::Intro intro = kit::make_intro({.tune = bytes_of(module)}, test_build());
    ASSERT_TRUE(intro.refusals.empty()) << intro.refusals[0].fault.message;
    ASSERT_FALSE(intro.files.empty());
    EXPECT_EQ(intro.files[0].path, "VUMINTRO.EXE");
    EXPECT_EQ(intro.files[0].bytes, intro.program.bytes);
    EXPECT_EQ(intro.files[2].path, "VUMINTRO.IMG");
    EXPECT_EQ(floppy_file(intro.files[2].bytes, "VUMINTRO.EXE"), intro.program.bytes);
    const std::vector<uint8_t>& readme = intro.files[intro.files.size() - 1].bytes;
    EXPECT_NE(std::string(readme.begin(), readme.end()).find("copy VUMINTRO.EXE anywhere"), std::string::npos);
    EXPECT_EQ(intro.files[intro.files.size() - 1].path, "README.TXT");
}

TEST(MakeIntro, ALogoBecomesTheTitleAndABannerPictureTheBanner) {
    // 8x8 scaled by two to the title's 16 rows, centred from column 100: the
    // pixel (3, 3) covers columns 106-107 and rows 6-7, in tile 4 from 96 on.
    kit::RgbaPicture logo = picture(8, 8, [](int x, int y) { return x == 3 && y == 3 ? white : black; });
    // 8x8 into 256x6: scaled to 6 rows (0.75), 6 columns from 125; (0, 4)
    // covers column 125 and row 3 more than half, their neighbours less.
    kit::RgbaPicture banner = picture(8, 8, [](int x, int y) { return x == 0 && y == 4 ? white : black; });
    kit::Intro intro = kit::make_intro({.logo = logo, .banner_image = banner}, test_build());
    ASSERT_TRUE(intro.refusals.empty()) << intro.refusals[0].fault.message;
    EXPECT_EQ(intro.assets[size_t(AssetId::title_glyphs)],
              tiles_where([](int x, int y) { return (x == 106 || x == 107) && (y == 6 || y == 7); }));
    std::vector<uint8_t> bitmap(192, 0);
    bitmap[3 * 32 + 15] = 0x04;
    EXPECT_EQ(intro.assets[size_t(AssetId::banner_bitmap)], bitmap);
}

TEST(MakeIntro, ThePageIsTitledAfterTheIntro) {
    const std::string place = "<script type=\"application/octet-stream\" id=\"vumintro-assets\"></script>";
    const std::string wasm = "<script type=\"application/octet-stream\" id=\"vumintro-wasm\"></script>";
    const std::string index = "<title>vumintro</title>" + place + "<script src=\"vumintro.js\"></script>" + wasm;
    auto head_of = [&](const kit::KitInputs& inputs) {
        kit::Intro intro = kit::make_intro(
            inputs, test_build({{"index.html", bytes_of(index)}, {"vumintro.js", {'j'}}, {"vumintro.wasm", {'w'}}}));
        std::string html;
        for (const kit::IntroFile& f : intro.files)
            if (f.path == "web/index.html") html.assign(f.bytes.begin(), f.bytes.end());
        return html.substr(0, html.find("<script"));
    };
    const std::string text = "\n  # Night \u00C6ther  \n## sub\n---\nCall   us now\nlater";
    struct Case {
        const char* what;
        kit::KitInputs inputs;
        const char* head;
    } cases[] = {
        {"nothing of one's own", {}, "<title>vumintro</title>"},
        {"the title's word and the banner's line", {.title = "OWLS", .banner = "CALL 555"},
         "<title>OWLS</title>\n<meta property=\"og:title\" content=\"OWLS\">\n"
         "<meta name=\"description\" content=\"CALL 555\">\n<meta property=\"og:description\" content=\"CALL 555\">"},
        {"the text's first heading and first plain line, and a preview", {.text = text, .preview_image = true},
         "<title>Night AEther</title>\n<meta property=\"og:title\" content=\"Night AEther\">\n"
         "<meta name=\"description\" content=\"Call   us now\">\n"
         "<meta property=\"og:description\" content=\"Call   us now\">\n"
         "<meta property=\"og:image\" content=\"preview.png\">"},
    };
    for (const Case& c : cases) EXPECT_EQ(head_of(c.inputs), c.head) << c.what;
}

TEST(MakeIntro, APageWithoutItsPlaceIsTheBuildsFault) {
    kit::Intro intro = kit::make_intro({}, test_build({{"index.html", bytes_of("<p>")}}));
    ASSERT_EQ(intro.refusals.size(), 1u);
    EXPECT_EQ(intro.refusals[0].field, "build");
    EXPECT_TRUE(intro.files.empty());
}

class KitFiles : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    TemporaryDirectory scratch{"vumintro-kit-test"};
    const fs::path& dir = scratch.path();
};

TEST_F(KitFiles, APngIsReadAsItsPixelsAndOtherFilesAreRefused) {
    host::Dac dac{};
    dac[1] = {63, 32, 0};
    const uint8_t pixels[2] = {0, 1};
    std::string error;
    ASSERT_TRUE(host::write_indexed_png((dir / "two.png").string(), pixels, 2, 1, dac, error)) << error;
    kit::RgbaPicture p;
    ASSERT_TRUE(kit::read_png_picture((dir / "two.png").string(), p, error)) << error;
    EXPECT_EQ(p.width, 2);
    EXPECT_EQ(p.height, 1);
    EXPECT_EQ(p.rgba, (std::vector<uint8_t>{0, 0, 0, 255, 255, 130, 0, 255}));
    EXPECT_FALSE(kit::read_png_picture(file("logo.gif", "GIF89a"), p, error));
    EXPECT_EQ(error, (dir / "logo.gif").string() + " is not a PNG picture");
    std::string png = test::read_text(dir / "two.png");
    EXPECT_FALSE(kit::read_png_picture(file("cut.png", png.substr(0, 40)), p, error));
    EXPECT_NE(error.find("cut.png: not a PNG picture libpng can read"), std::string::npos) << error;
}

TEST_F(KitFiles, TheOutputFolderNeverFollowsASymbolicLink) {
    std::string error;
    const std::string victim = file("victim", "keep me");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link_dir");
    kit::OutputFolder linked;
    EXPECT_FALSE(linked.open((dir / "link_dir").string(), error));
    EXPECT_EQ(error, (dir / "link_dir").string() + " is not a folder (a symbolic link or a file)");

    kit::OutputFolder out;
    ASSERT_TRUE(out.open((dir / "out").string(), error)) << error;
    fs::create_symlink(victim, dir / "out" / "VUMINTRO.COM");
    ASSERT_TRUE(out.write("VUMINTRO.COM", {'n', 'e', 'w'}, error)) << error;
    EXPECT_FALSE(fs::is_symlink(dir / "out" / "VUMINTRO.COM"));
    EXPECT_EQ(test::read_text(dir / "out" / "VUMINTRO.COM"), "new");
    EXPECT_EQ(test::read_text(victim), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1)
        << "no temporary file left";
}

// The intro's folder appears whole or not at all, and only where the kit
// may write: a new or empty folder, one it made before, or with --force
// any folder, whose own files stay. A read-only file is never replaced.
TEST_F(KitFiles, TheFolderIsMadeAsideAndMovedInWhole) {
    const std::vector<std::string> names = {"VUMINTRO.COM", "README.TXT", "assets/"};
    fs::path out;  // each case's own
    const std::vector<uint8_t> readme = kit::readme_text("VUMINTRO.COM");
    auto kit_made = [&] {
        fs::create_directories(out / "assets");
        std::ofstream(out / "README.TXT", std::ios::binary).write(reinterpret_cast<const char*>(readme.data()), long(readme.size()));
        std::ofstream(out / "VUMINTRO.COM") << "old";
        std::ofstream(out / "assets" / "tune.mod") << "old";
    };
    auto read_only = [](const fs::path& p) { fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove); };
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool force;
        std::string error;  // empty: written; @ stands for the folder
        bool commits = true;
    } cases[] = {
        {"new folder", [] {}, false, ""},
        {"empty folder", [&] { fs::create_directory(out); }, false, ""},
        {"made by the kit before", kit_made, false, ""},
        {"the user's folder", [&] { fs::create_directory(out); std::ofstream(out / "mine.txt") << "mine"; }, false,
         "@ holds files that are not an intro the kit made; --force writes into it all the same"},
        {"the user's folder, forced", [&] { kit_made(); std::ofstream(out / "mine.txt") << "mine"; fs::remove(out / "README.TXT"); }, true, ""},
        {"read-only file", [&] { kit_made(); read_only(out / "VUMINTRO.COM"); }, true,
         "cannot replace @/VUMINTRO.COM: it is read-only"},
        {"read-only file in a folder", [&] { kit_made(); read_only(out / "assets" / "tune.mod"); }, false,
         "cannot replace @/assets/tune.mod: it is read-only"},
        {"a folder where a file goes", [&] { kit_made(); fs::remove(out / "VUMINTRO.COM"); fs::create_directory(out / "VUMINTRO.COM"); }, false,
         "cannot replace @/VUMINTRO.COM: it is a folder"},
        {"a link to a folder", [&] { fs::create_directory(dir / "elsewhere"); fs::create_directory_symlink(dir / "elsewhere", out); }, true,
         "@ is not a folder (a symbolic link or a file)"},
        // a trailing slash would make open() follow the link
        {"a link to a folder, named with a slash", [&] { fs::create_directory(dir / "elsewhere2"); fs::create_directory_symlink(dir / "elsewhere2", out); out += "/"; }, true,
         "@ is not a folder (a symbolic link or a file)"},
        {"failed before the move", [] {}, false, "", false},
        {"failed before the move into the kit's folder", kit_made, false, "", false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = dir / std::to_string(++number);
        fs::create_directory(root);
        out = root / "out";
        c.setup();
        const std::string before = directory_listing(root);
        std::string error;
        {
            kit::StagedFolder staged;
            bool ok = staged.begin(out.string(), names, c.force, error);
            EXPECT_EQ(ok, c.error.empty());
            const size_t at = c.error.find('@');
            EXPECT_EQ(error, at == std::string::npos ? c.error : c.error.substr(0, at) + out.string() + c.error.substr(at + 1));
            if (!ok) {
                EXPECT_EQ(directory_listing(root), before) << "nothing written";
                continue;
            }
            kit::OutputFolder assets;
            ASSERT_TRUE(staged.staging().write("VUMINTRO.COM", {'n', 'e', 'w'}, error) &&
                        staged.staging().write("README.TXT", readme, error) &&
                        assets.open_subfolder(staged.staging(), "assets", error) &&
                        assets.write("tune.mod", {'n', 'e', 'w'}, error)) << error;
            EXPECT_FALSE(fs::exists(out / "VUMINTRO.COM") && test::read_text(out / "VUMINTRO.COM") == "new")
                << "nothing in place before the move";
            if (!c.commits) continue;  // the staged folder goes with its object
            ASSERT_TRUE(staged.commit(error)) << error;
        }
        if (!c.commits) {
            EXPECT_EQ(directory_listing(root), before) << "the folder as it was";
            continue;
        }
        EXPECT_EQ(test::read_text(out / "VUMINTRO.COM"), "new");
        EXPECT_EQ(test::read_text(out / "assets" / "tune.mod"), "new");
        std::set<std::string> expected = {"out", "out/VUMINTRO.COM", "out/README.TXT", "out/assets", "out/assets/tune.mod"};
        if (fs::exists(out / "mine.txt")) expected.insert("out/mine.txt");
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(e.path().lexically_relative(root));
        EXPECT_EQ(names, expected) << "nothing staged left, the user's own files kept";
        const mode_t mask = ::umask(022);
        ::umask(mask);
        EXPECT_EQ(unsigned(fs::status(out).permissions() & fs::perms::all), 0777u & ~unsigned(mask))
            << "the folder as open as any new folder of the user's";
    }
}

}  // namespace
