#include "host/kit/colours.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "frame/program.h"
#include "pc/asset_block.h"
#include "pc/asset_formats.h"

namespace kit {

namespace {

struct Theme {
    const char* name;
    const char* colours;
};

// Each theme keeps the effects apart: the ramp fades into the background,
// so far stars and the banner's first frames vanish as in the built-in
// colours; the title stands out from the ramp's stars; the crawl's four
// line colours differ in brightness as well as in hue.
const Theme themes[] = {
    {"amber",
     "background #000000\n"
     "ramp       #FFD070 #000000\n"
     "text       #FFB030 #3A2200\n"
     "title      #FF7000 #3A1400\n"
     "subheading #FFE8B0 #3A2A10\n"
     "rule       #B05810 #2A1400\n"},
    {"green",
     "background #000800\n"
     "ramp       #D0FFD0 #30E060 #000800\n"
     "text       #40FF40 #003000\n"
     "title      #B0FF60 #203800\n"
     "subheading #00E0A0 #003020\n"
     "rule       #30B030 #002000\n"},
    {"ice",
     "background #00040C\n"
     "ramp       #FFFFFF #80C8FF #00040C\n"
     "text       #A8D8F0 #102840\n"
     "title      #30C0FF #002848\n"
     "subheading #FFFFFF #203850\n"
     "rule       #6890C0 #101C30\n"},
    {"sunset",
     "background #0C0018\n"
     "ramp       #FFF0B0 #FF7040 #A02060 #0C0018\n"
     "text       #FFD890 #401028\n"
     "title      #FF60C0 #400828\n"
     "subheading #FFA050 #401808\n"
     "rule       #B060E0 #200838\n"},
};

constexpr size_t ramp_first = 1;
constexpr size_t ramp_last = 63;

struct Colour {
    uint8_t red, green, blue;  // six bits each
};

// A crawl role: its colour's entry and its shading's, the one before.
struct LineRole {
    const char* name;
    size_t entry;
};
const LineRole line_roles[] = {{"text", 65}, {"subheading", 67}, {"title", title_entry}, {"rule", 71}};

uint8_t six_bits(unsigned eight_bits) { return uint8_t((eight_bits * 63 + 127) / 255); }

bool parse_colour(const std::string& word, Colour& colour) {
    if (word.size() != 7 || word[0] != '#') return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(uint8_t(word[i]))) return false;
    unsigned long value = std::stoul(word.substr(1), nullptr, 16);
    colour = {six_bits(value >> 16), six_bits(value >> 8 & 0xFF), six_bits(value & 0xFF)};
    return true;
}

uint8_t between(uint8_t from, uint8_t to, unsigned step, unsigned steps) {
    return uint8_t((from * (steps - step) + to * step + steps / 2) / steps);
}

Colour mix(const Colour& from, const Colour& to, unsigned step, unsigned steps) {
    return {between(from.red, to.red, step, steps), between(from.green, to.green, step, steps),
            between(from.blue, to.blue, step, steps)};
}

void set_entry(std::vector<uint8_t>& palette, size_t entry, const Colour& c) {
    palette[entry * 3] = c.red;
    palette[entry * 3 + 1] = c.green;
    palette[entry * 3 + 2] = c.blue;
}

Colour entry_of(const std::vector<uint8_t>& palette, size_t entry) {
    return {palette[entry * 3], palette[entry * 3 + 1], palette[entry * 3 + 2]};
}

// The ramp through two or more `stops`, evenly spaced from its first entry
// to its last.
void set_ramp(std::vector<uint8_t>& palette, const std::vector<Colour>& stops) {
    const unsigned span = unsigned(ramp_last - ramp_first);
    const unsigned pieces = unsigned(stops.size() - 1);
    for (unsigned k = 0; k <= span; ++k) {
        // Entry k lies k * pieces / span segments along; the last entry ends the last segment.
        unsigned piece = std::min(pieces - 1, k * pieces / span);
        unsigned into = k * pieces - piece * span;  // in 1/span of a segment
        set_entry(palette, ramp_first + k, mix(stops[piece], stops[piece + 1], into, span));
    }
}

struct Parsed {
    bool background = false;
    Colour background_colour{};
    std::vector<Colour> ramp;
    std::vector<Colour> lines[std::size(line_roles)];
};

bool parse_line(const std::string& line, Parsed& parsed, std::string& error) {
    std::istringstream words(line);
    std::string role, word;
    words >> role;
    if (role.empty() || role[0] == '#') return true;
    if (role.back() == ':') role.pop_back();
    std::vector<Colour> colours;
    while (words >> word && word != "#") {
        Colour c;
        if (!parse_colour(word, c)) {
            error = "'" + word + "' is not a colour (#RRGGBB)";
            return false;
        }
        colours.push_back(c);
    }
    if (colours.empty()) {
        error = role + " has no colour";
        return false;
    }
    if (role == "background") {
        if (colours.size() != 1) {
            error = "background takes one colour";
            return false;
        }
        parsed.background = true;
        parsed.background_colour = colours[0];
        return true;
    }
    if (role == "ramp") {
        parsed.ramp = colours;
        return true;
    }
    for (size_t r = 0; r < std::size(line_roles); ++r) {
        if (role != line_roles[r].name) continue;
        if (colours.size() > 2) {
            error = role + " takes a colour and its shading";
            return false;
        }
        parsed.lines[r] = colours;
        return true;
    }
    error = "no role '" + role + "' (background, ramp, text, title, subheading, rule)";
    return false;
}

}  // namespace

std::vector<std::string> theme_names() {
    std::vector<std::string> names;
    for (const Theme& t : themes) names.push_back(t.name);
    return names;
}

std::string theme_colours(const std::string& name) {
    for (const Theme& t : themes)
        if (name == t.name) return t.colours;
    return "";
}

std::vector<uint8_t> builtin_palette() {
    std::vector<uint8_t> palette(palette_format::bytes);
    program_palette(palette.data());
    for (uint8_t& c : palette) c &= 63;  // what a six-bit DAC keeps of each byte
    return palette;
}

bool palette_from_colours(const std::string& text, std::vector<uint8_t>& palette, std::string& error) {
    Parsed parsed;
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        if (!parse_line(line, parsed, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    palette = builtin_palette();
    if (parsed.background) set_entry(palette, 0, parsed.background_colour);
    const Colour background = entry_of(palette, 0);
    if (parsed.ramp.size() == 1) parsed.ramp.push_back(background);
    if (!parsed.ramp.empty()) set_ramp(palette, parsed.ramp);
    for (size_t r = 0; r < std::size(line_roles); ++r) {
        const std::vector<Colour>& c = parsed.lines[r];
        if (c.empty()) continue;
        set_entry(palette, line_roles[r].entry, c[0]);
        set_entry(palette, line_roles[r].entry - 1, c.size() > 1 ? c[1] : mix(background, c[0], 1, 3));
    }
    return true;
}

}  // namespace kit
