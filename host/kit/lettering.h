// The title and the banner drawn from the user's words with the kit's
// fonts (tools/make_title_font.py, tools/make_banner_font.py).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/kit/fault.h"
#include "host/kit/transliterate.h"
#include "pc/asset_formats.h"

namespace kit {

constexpr size_t title_letters = title_format::letters;
constexpr size_t title_glyph_bytes = title_format::glyph_bytes;
constexpr size_t banner_width = banner_format::width;

// The nine 24x16 glyphs of `word` (one to nine characters of the title
// font; small letters are taken as capitals), the word centred between
// empty glyphs; false with `fault` for a word that is empty, too long or
// has a character the font lacks (at its column). Columns and counts of
// characters are those of `typed`, where the user typed the word.
bool make_title(const std::string& word, std::vector<uint8_t>& glyphs, Fault& fault, const TypedColumns& typed = {});

// The 256x6 banner with `line` centred in its rows 0 to 4, letters one
// clear column apart (small letters are taken as capitals); false with
// `fault` for a character the font lacks (at its column) or a line wider
// than the banner (at the first character that does not fit, saying how
// many fit), its columns and counts those of `typed`.
bool make_banner(const std::string& line, std::vector<uint8_t>& bitmap, Fault& fault, const TypedColumns& typed = {});

// The characters the title font has, in code order.
std::string title_characters();

}  // namespace kit
