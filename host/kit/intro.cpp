#include "host/kit/intro.h"

#include "host/common/file_bytes.h"
#include "host/common/module_check.h"
#include "host/kit/colours.h"
#include "host/kit/com_image.h"
#include "host/kit/crawl_layout.h"
#include "host/kit/lettering.h"
#include "host/kit/signoff.h"
#include "host/kit/transliterate.h"

namespace kit {

namespace {

std::vector<uint8_t>& asset(Intro& intro, AssetId id) { return intro.assets[size_t(id)]; }

bool read_ascii_lines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!host::read_file_bytes(path, bytes, error)) return false;
    if (!ascii_lines(std::string(bytes.begin(), bytes.end()), lines, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// One ASCII line from a word given on the command line.
bool ascii_word(const std::string& word, std::string& ascii, std::string& error) {
    std::vector<std::string> lines;
    if (!ascii_lines(word, lines, error)) return false;
    if (lines.size() > 1) {
        error = "one line only";
        return false;
    }
    ascii = lines.empty() ? "" : lines[0];
    return true;
}

bool make_text(const std::string& path, Intro& intro, std::string& error) {
    std::vector<std::string> lines;
    if (!read_ascii_lines(path, lines, error)) return false;
    asset(intro, AssetId::crawl_text) = crawl_records(crawl_lines(lines));
    return true;
}

bool make_title_asset(const std::string& title, Intro& intro, std::string& error) {
    std::string word;
    return ascii_word(title, word, error) && make_title(word, asset(intro, AssetId::title_glyphs), error);
}

bool make_banner_asset(const std::string& banner, Intro& intro, std::string& error) {
    std::string line;
    return ascii_word(banner, line, error) && make_banner(line, asset(intro, AssetId::banner_bitmap), error);
}

bool make_signoff_asset(const std::string& path, Intro& intro, std::string& error) {
    std::vector<std::string> lines;
    return read_ascii_lines(path, lines, error) &&
           make_signoff(lines, asset(intro, AssetId::signoff_text), error);
}

bool read_font(const std::string& path, Intro& intro, std::string& error) {
    std::vector<uint8_t>& font = asset(intro, AssetId::font8x8);
    if (!host::read_file_bytes(path, font, error)) return false;
    if (font.size() != host::font_bytes) {
        error = path + " is " + std::to_string(font.size()) +
                " bytes; a font is 768 (codes 32 to 127, eight rows of eight pixels each)";
        return false;
    }
    return true;
}

std::string theme_list() {
    std::string list;
    for (const std::string& name : theme_names()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

bool make_palette(const std::string& theme_or_file, Intro& intro, std::string& error) {
    std::vector<uint8_t>& palette = asset(intro, AssetId::palette);
    std::string theme = theme_colours(theme_or_file);
    if (!theme.empty()) return palette_from_colours(theme, palette, error);
    std::vector<uint8_t> bytes;
    if (!host::read_file_bytes(theme_or_file, bytes, error)) {
        error = "no theme '" + theme_or_file + "' (" + theme_list() + "), and " + error;
        return false;
    }
    if (!palette_from_colours(std::string(bytes.begin(), bytes.end()), palette, error)) {
        error = theme_or_file + ": " + error;
        return false;
    }
    return true;
}

// The room left for the module once the other assets are in the block.
uint32_t room_for_module(const Intro& intro, const std::vector<uint8_t>& image) {
    host::AssetSet without = intro.assets;
    without[size_t(AssetId::module)].clear();
    uint32_t others = host::asset_block_size(without);
    uint32_t room = asset_room(image);
    return room > others ? room - others : 0;
}

bool read_tune(const std::string& path, Intro& intro, std::string& error) {
    std::vector<uint8_t>& tune = asset(intro, AssetId::module);
    if (!host::read_file_bytes(path, tune, error)) return false;
    if (tune.size() > intro.largest_module) {
        error = path + " is " + std::to_string(tune.size()) + " bytes; beside these assets this build carries a module of at most " +
                std::to_string(intro.largest_module) + " bytes";
        return false;
    }
    std::string refusal = host::check_module_bytes(tune);
    if (!refusal.empty()) {
        error = path + ": the player refuses it: " + refusal;
        return false;
    }
    return true;
}

struct Step {
    const char* option;
    const std::optional<std::string> KitInputs::*input;
    bool (*make)(const std::string&, Intro&, std::string&);
};

const Step steps[] = {
    {"--font", &KitInputs::font_file, read_font},          {"--text", &KitInputs::text_file, make_text},
    {"--title", &KitInputs::title, make_title_asset},      {"--banner", &KitInputs::banner, make_banner_asset},
    {"--signoff", &KitInputs::signoff_file, make_signoff_asset}, {"--colours", &KitInputs::colours, make_palette},
};

}  // namespace

bool make_intro(const KitInputs& inputs, const std::vector<uint8_t>& image, Intro& intro, std::string& error) {
    intro.assets = host::builtin_assets();
    for (const Step& step : steps) {
        const std::optional<std::string>& value = inputs.*step.input;
        if (!value) continue;
        if (!step.make(*value, intro, error)) {
            error = std::string(step.option) + ": " + error;
            return false;
        }
    }
    intro.largest_module = room_for_module(intro, image);
    if (inputs.tune_file && !read_tune(*inputs.tune_file, intro, error)) {
        error = "--tune: " + error;
        return false;
    }
    intro.com = compose_com(image, host::asset_block_of(intro.assets), error);
    return !intro.com.empty();
}

}  // namespace kit
