#include "host/kit/lettering.h"

#include <cctype>
#include <map>

extern const unsigned char kit_title_font[];
extern const unsigned kit_title_font_size;
extern const unsigned char kit_banner_font[];
extern const unsigned kit_banner_font_size;

namespace kit {

namespace {

constexpr size_t title_record = 1 + title_glyph_bytes;  // code, glyph
constexpr size_t banner_rows = 5;
constexpr size_t banner_record = 2 + banner_rows;       // code, width, rows
constexpr size_t banner_row_bytes = banner_format::row_bytes;

struct BannerGlyph {
    unsigned width;
    const unsigned char* rows;  // bit 7 leftmost
};

const unsigned char* title_glyph(char c) {
    for (size_t at = 0; at + title_record <= kit_title_font_size; at += title_record)
        if (kit_title_font[at] == uint8_t(c)) return kit_title_font + at + 1;
    return nullptr;
}

std::map<char, BannerGlyph> banner_font() {
    std::map<char, BannerGlyph> font;
    for (size_t at = 0; at + banner_record <= kit_banner_font_size; at += banner_record)
        font[char(kit_banner_font[at])] = {kit_banner_font[at + 1], kit_banner_font + at + 2};
    return font;
}

std::string capitals(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = char(std::toupper(uint8_t(c)));
    return out;
}

Fault missing(const char* what, char c, size_t column) {
    return {1, column, std::string("the ") + what + " font has no '" + c + "' (character " + std::to_string(column) + ")"};
}

void set_pixel(std::vector<uint8_t>& bitmap, size_t x, size_t y) {
    bitmap[y * banner_row_bytes + x / 8] |= uint8_t(0x80 >> (x % 8));
}

}  // namespace

std::string title_characters() {
    std::string chars;
    for (size_t at = 0; at + title_record <= kit_title_font_size; at += title_record) chars += char(kit_title_font[at]);
    return chars;
}

bool make_title(const std::string& word, std::vector<uint8_t>& glyphs, Fault& fault, const TypedColumns& typed) {
    std::string letters = capitals(word);
    if (letters.empty() || letters.size() > title_letters) {
        fault = {0, 0, "the title has " + std::to_string(letters.size()) + " characters; it takes one to " +
                           std::to_string(title_letters)};
        return false;
    }
    glyphs.assign(title_letters * title_glyph_bytes, 0);
    size_t first = (title_letters - letters.size()) / 2;
    for (size_t k = 0; k < letters.size(); ++k) {
        const unsigned char* glyph = title_glyph(letters[k]);
        if (!glyph) {
            fault = missing("title", letters[k], typed.of(k));
            fault.message += "; it has " + title_characters();
            return false;
        }
        std::copy(glyph, glyph + title_glyph_bytes, glyphs.begin() + long((first + k) * title_glyph_bytes));
    }
    return true;
}

bool make_banner(const std::string& line, std::vector<uint8_t>& bitmap, Fault& fault, const TypedColumns& typed) {
    const std::map<char, BannerGlyph> font = banner_font();
    std::string text = capitals(line);
    std::vector<BannerGlyph> glyphs;
    size_t width = 0;
    size_t fitting = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        auto found = font.find(text[k]);
        if (found == font.end()) {
            fault = missing("banner", text[k], typed.of(k));
            return false;
        }
        glyphs.push_back(found->second);
        width += (k > 0 ? 1 : 0) + found->second.width;
        if (width <= banner_width) fitting = k + 1;
    }
    if (width > banner_width) {
        // A typed character fits when all its letters do.
        const size_t first_out = typed.of(fitting);
        fault = {1, first_out,
                 "the banner line is " + std::to_string(width) + " pixels wide, the banner " +
                     std::to_string(banner_width) + ": " + std::to_string(first_out - 1) + " of its " +
                     std::to_string(typed.typed_length(text.size())) + " characters fit"};
        return false;
    }
    bitmap.assign(banner_row_bytes * 6, 0);
    size_t x = (banner_width - width) / 2;
    for (const BannerGlyph& g : glyphs) {
        for (size_t y = 0; y < banner_rows; ++y)
            for (size_t c = 0; c < g.width; ++c)
                if (g.rows[y] & (0x80 >> c)) set_pixel(bitmap, x + c, y);
        x += g.width + 1;
    }
    return true;
}

}  // namespace kit
