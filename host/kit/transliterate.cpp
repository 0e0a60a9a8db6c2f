#include "host/kit/transliterate.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace kit {

namespace {

// U+00C0 to U+00FF; "" where the character has no obvious ASCII form (÷).
const std::array<const char*, 64> latin1 = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// U+0100 to U+017F.
const std::array<const char*, 128> latin_extended_a = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s"};

// U+0430 to U+044F, a common transliteration; the hard and soft signs
// leave no letter.
const std::array<const char*, 32> cyrillic = {
    "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya"};

struct Special {
    char32_t code;
    const char* ascii;
};

const Special specials[] = {
    {U'\t', " "},      {0x00A0, " "},   {0x00AB, "\""},  {0x00BB, "\""},  {0x00B7, "."},
    {0x2010, "-"},     {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},
    {0x2015, "-"},     {0x2212, "-"},   {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},
    {0x201B, "'"},     {0x2032, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},
    {0x201F, "\""},    {0x2033, "\""},  {0x2039, "<"},   {0x203A, ">"},   {0x2026, "..."},
    {0x2022, "*"},     {0x2116, "No"},  {0x0401, "Yo"},  {0x0451, "yo"},  {0x0404, "Ye"},
    {0x0454, "ye"},    {0x0406, "I"},   {0x0456, "i"},   {0x0407, "Yi"},  {0x0457, "yi"},
    {0x040E, "U"},     {0x045E, "u"},   {0x0490, "G"},   {0x0491, "g"},
    // symbols with a plain form
    {0x20AC, "EUR"},   {0x00A3, "GBP"}, {0x00A2, "c"},   {0x2122, "TM"},  {0x2120, "SM"},
    {0x00A9, "(C)"},   {0x00AE, "(R)"}, {0x2117, "(P)"}, {0x00BD, "1/2"}, {0x00BC, "1/4"},
    {0x00BE, "3/4"},   {0x2153, "1/3"}, {0x2154, "2/3"}, {0x215B, "1/8"}, {0x00B9, "1"},
    {0x00B2, "2"},     {0x00B3, "3"},   {0x00B1, "+/-"}, {0x2264, "<="},  {0x2265, ">="},
    {0x2260, "!="},    {0x2248, "~"},   {0x2192, "->"},  {0x2190, "<-"},  {0x21D2, "=>"},
    {0x00A1, "!"},     {0x00BF, "?"},   {0x00AA, "a"},   {0x00BA, "o"},   {0x00B5, "u"},
    {0x00A6, "|"},     {0x00B4, "'"},   {0x02DC, "~"},   {0x02C6, "^"},   {0x2219, "."},
    {0xFB00, "ff"},    {0xFB01, "fi"},  {0xFB02, "fl"},
    // spaces of other widths, and marks that show nothing
    {0x2002, " "},     {0x2003, " "},   {0x2009, " "},   {0x200A, " "},   {0x202F, " "},
    {0x00AD, ""},      {0x200B, ""},    {0xFEFF, ""},
};

// A fraction's form after a digit: apart from it, as 2 1/2 is written.
bool is_fraction(char32_t c) { return (c >= 0x00BC && c <= 0x00BE) || (c >= 0x2153 && c <= 0x215B); }

bool is_cyrillic_capital(char32_t c) { return (c >= 0x0400 && c <= 0x042F) || c == 0x0490; }

bool is_capital(char32_t c) { return (c >= 'A' && c <= 'Z') || is_cyrillic_capital(c); }

// The ASCII form of one character, or nullptr when it has none.
const char* ascii_form(char32_t c) {
    static char single[2];
    if (c >= 32 && c < 127) {
        single[0] = char(c);
        return single;
    }
    for (const Special& s : specials)
        if (s.code == c) return s.ascii;
    if (c >= 0xC0 && c <= 0xFF) return *latin1[c - 0xC0] ? latin1[c - 0xC0] : nullptr;
    if (c >= 0x0100 && c <= 0x017F) return latin_extended_a[c - 0x100];
    if (c >= 0x0430 && c <= 0x044F) return cyrillic[c - 0x430];
    if (c >= 0x0410 && c <= 0x042F) return cyrillic[c - 0x410];  // capitalised by the caller
    return nullptr;
}

// Decodes one UTF-8 sequence at `i`; false when the bytes are not UTF-8.
bool decode(const std::string& s, size_t& i, char32_t& c) {
    const auto byte = [&](size_t k) { return uint8_t(s[k]); };
    uint8_t b = byte(i);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= s.size()) return false;
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t next = byte(i + k);
        if ((next & 0xC0) != 0x80) return false;
        c = (c << 6) | (next & 0x3F);
    }
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += size_t(extra) + 1;
    return true;
}

std::string code_name(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", unsigned(c));
    return name;
}

// One line of code points in ASCII; a Cyrillic capital that becomes more
// than one letter is all capitals beside another capital ("ЩИТ": "SHCHIT").
bool line_to_ascii(const std::u32string& line, size_t number, std::string& out, TypedColumns& typed, Fault& fault) {
    for (size_t k = 0; k < line.size(); ++k) {
        char32_t c = line[k];
        const char* form = ascii_form(c);
        if (!form) {
            fault = {number, k + 1, "no ASCII form for " + code_name(c)};
            return false;
        }
        std::string text = form;
        if (is_fraction(c) && !out.empty() && std::isdigit(uint8_t(out.back()))) text = " " + text;
        if (is_cyrillic_capital(c)) {
            bool shout = (k > 0 && is_capital(line[k - 1])) || (k + 1 < line.size() && is_capital(line[k + 1]));
            for (size_t i = 0; i < text.size(); ++i)
                if (i == 0 || shout) text[i] = char(std::toupper(uint8_t(text[i])));
        }
        out += text;
        typed.at.insert(typed.at.end(), text.size(), k + 1);
    }
    typed.length = line.size();
    return true;
}

}  // namespace

bool ascii_lines(const std::string& text, std::vector<std::string>& lines, Fault& fault) {
    std::vector<TypedColumns> typed;
    return ascii_lines(text, lines, fault, typed);
}

bool ascii_lines(const std::string& text, std::vector<std::string>& lines, Fault& fault,
                 std::vector<TypedColumns>& typed) {
    lines.clear();
    typed.clear();
    std::u32string line;
    size_t number = 1;
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte order mark is no text
    auto finish_line = [&]() {
        std::string ascii;
        TypedColumns columns;
        if (!line_to_ascii(line, number, ascii, columns, fault)) return false;
        lines.push_back(ascii);
        typed.push_back(std::move(columns));
        line.clear();
        ++number;
        return true;
    };
    while (i < text.size()) {
        if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += text[i] == '\r' ? 2 : 1;
            if (!finish_line()) return false;
            continue;
        }
        char32_t c;
        if (!decode(text, i, c)) {
            fault = {number, line.size() + 1, "not UTF-8 text"};
            return false;
        }
        line.push_back(c);
    }
    return line.empty() || finish_line();
}

}  // namespace kit
