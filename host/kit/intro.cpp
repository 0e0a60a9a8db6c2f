#include "host/kit/intro.h"

#include "host/common/module_check.h"
#include "host/kit/colours.h"
#include "host/kit/com_image.h"
#include "host/kit/crawl_layout.h"
#include "host/kit/floppy_image.h"
#include "host/kit/lettering.h"
#include "host/kit/module_room.h"
#include "host/kit/readme.h"
#include "host/kit/signoff.h"
#include "host/kit/transliterate.h"
#include "host/kit/web_page.h"
#include "pc/asset_formats.h"

namespace kit {

namespace {

std::vector<uint8_t>& asset(Intro& intro, AssetId id) { return intro.assets[size_t(id)]; }

// One ASCII line from a one-line field, and where its letters were typed.
bool ascii_line(const std::string& text, std::string& ascii, TypedColumns& typed, Fault& fault) {
    std::vector<std::string> lines;
    std::vector<TypedColumns> typed_lines;
    if (!ascii_lines(text, lines, fault, typed_lines)) return false;
    if (lines.size() > 1) {
        fault = {2, 0, "one line only"};
        return false;
    }
    ascii = lines.empty() ? "" : lines[0];
    typed = typed_lines.empty() ? TypedColumns{} : typed_lines[0];
    return true;
}

bool make_text(const std::string& text, Intro& intro, Fault& fault) {
    std::vector<std::string> lines;
    if (!ascii_lines(text, lines, fault)) return false;
    asset(intro, AssetId::crawl_text) = crawl_records(crawl_lines(lines));
    return true;
}

bool make_title_asset(const std::string& title, Intro& intro, Fault& fault) {
    std::string word;
    TypedColumns typed;
    return ascii_line(title, word, typed, fault) && make_title(word, asset(intro, AssetId::title_glyphs), fault, typed);
}

bool make_banner_asset(const std::string& banner, Intro& intro, Fault& fault) {
    std::string line;
    TypedColumns typed;
    return ascii_line(banner, line, typed, fault) && make_banner(line, asset(intro, AssetId::banner_bitmap), fault, typed);
}

bool make_signoff_asset(const std::string& signoff, Intro& intro, Fault& fault) {
    std::vector<std::string> lines;
    std::vector<TypedColumns> typed;
    return ascii_lines(signoff, lines, fault, typed) &&
           make_signoff(lines, asset(intro, AssetId::signoff_text), fault, typed);
}

bool take_font(const std::vector<uint8_t>& font, Intro& intro, Fault& fault) {
    if (font.size() != font_format::bytes) {
        fault.message = "the font is " + std::to_string(font.size()) +
                        " bytes; a font is 768 (codes 32 to 127, eight rows of eight pixels each)";
        return false;
    }
    asset(intro, AssetId::font8x8) = font;
    return true;
}

bool make_palette(const std::string& colours, Intro& intro, Fault& fault) {
    return palette_from_colours(colours, asset(intro, AssetId::palette), fault.message);
}

using PictureToBitmap = bool (*)(const RgbaPicture&, const PictureOptions&, std::vector<uint8_t>&, std::string&);

struct PictureStep {
    const char* field;
    const std::optional<RgbaPicture> KitInputs::*input;
    const std::optional<std::string> KitInputs::*instead_of;  // the input the picture stands for
    const char* instead_of_field;
    PictureToBitmap convert;
    AssetId asset;
};

const PictureStep picture_steps[] = {
    {"logo", &KitInputs::logo, &KitInputs::title, "title", logo_tiles, AssetId::title_glyphs},
    {"banner_image", &KitInputs::banner_image, &KitInputs::banner, "banner", banner_picture, AssetId::banner_bitmap},
};

void take_picture(const PictureStep& step, const KitInputs& inputs, Intro& intro) {
    const std::optional<RgbaPicture>& picture = inputs.*step.input;
    if (!picture) return;
    Fault fault;
    if (inputs.*step.instead_of)
        fault.message = std::string("give it or the ") + step.instead_of_field + ", not both";
    else
        step.convert(*picture, inputs.pictures, asset(intro, step.asset), fault.message);
    if (!fault.message.empty()) intro.refusals.push_back({step.field, fault});
}

unsigned kb_of(unsigned paragraphs, unsigned round_up) { return (paragraphs * 16 + round_up) / 1024; }

// A tune is refused by the player, or when its patterns and samples could
// not fit a 640 KB PC beside the show; any other size travels, in the
// .COM or after the .EXE's segment.
bool take_tune(const std::vector<uint8_t>& tune, Intro& intro, Fault& fault) {
    unsigned needed = 0;
    const std::string refusal = host::check_module_bytes(tune, &needed);
    const unsigned room = needed == 0 ? 0 : module_room_paragraphs();
    if (needed > room) {
        // Rounded so that a module that does not fit never seems to.
        fault.message = "the module's patterns and samples need " + std::to_string(kb_of(needed, 1023)) +
                        " KB of memory, and a 640 KB PC leaves " + std::to_string(kb_of(room, 0)) +
                        " KB for them beside the program, its sound buffers and its frame buffers";
        return false;
    }
    if (!refusal.empty()) {
        fault.message = "the player refuses it: " + refusal;
        return false;
    }
    asset(intro, AssetId::module) = tune;
    return true;
}

template <typename Value>
struct Step {
    const char* field;
    const std::optional<Value> KitInputs::*input;
    bool (*make)(const Value&, Intro&, Fault&);
};

// Every input but the tune.
const Step<std::string> text_steps[] = {
    {"text", &KitInputs::text, make_text},
    {"title", &KitInputs::title, make_title_asset},
    {"banner", &KitInputs::banner, make_banner_asset},
    {"signoff", &KitInputs::signoff, make_signoff_asset},
    {"colours", &KitInputs::colours, make_palette},
};

template <typename Value>
void take(const Step<Value>& step, const KitInputs& inputs, Intro& intro) {
    const std::optional<Value>& value = inputs.*step.input;
    Fault fault;
    if (value && !step.make(*value, intro, fault)) intro.refusals.push_back({step.field, fault});
}

void add_file(Intro& intro, std::string path, std::vector<uint8_t> bytes) {
    intro.files.push_back({std::move(path), std::move(bytes)});
}

std::string trimmed(const std::string& s) {
    size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

// The page's title: the title's word, or the text's first '# ' heading;
// its description: the banner's line, or the text's first plain line.
PageHead page_head(const KitInputs& inputs) {
    PageHead head;
    std::vector<std::string> lines;
    Fault ignored;  // the inputs have been taken already
    if (inputs.text) ascii_lines(*inputs.text, lines, ignored);
    std::string line;
    TypedColumns typed;
    if (inputs.title && ascii_line(*inputs.title, line, typed, ignored)) head.title = trimmed(line);
    if (inputs.banner && ascii_line(*inputs.banner, line, typed, ignored)) head.description = trimmed(line);
    for (const std::string& l : lines) {
        std::string text = trimmed(l);
        if (head.title.empty() && text.rfind("# ", 0) == 0) head.title = trimmed(text.substr(2));
        if (head.description.empty() && !text.empty() && text[0] != '#' && text.rfind("---", 0) != 0)
            head.description = text;
    }
    if (inputs.preview_image) head.image = "preview.png";
    return head;
}

// The floppy that boots into the program, as the build's release floppy:
// the program and its manual.
bool make_floppy_file(const BuildFiles& build, const ProgramFile& program, std::vector<uint8_t>& image,
                      std::string& error) {
    image = make_floppy({.boot_sector = build.boot_sector,
                         .layer = build.resident_layer,
                         .files = {{program.name, program.bytes}, {"VUMINTRO.TXT", build.dos_manual}}},
                        error);
    if (image.empty()) error = "the floppy: " + error;
    return !image.empty();
}

// The folder's files, in the order the kit has always written them.
bool list_files(const KitInputs& inputs, const BuildFiles& build, Intro& intro, std::string& error) {
    std::vector<IntroFile> web;
    if (!web_files(build.page, host::asset_block_of(intro.assets), web, error, page_head(inputs))) return false;
    std::vector<uint8_t> floppy;
    if (!make_floppy_file(build, intro.program, floppy, error)) return false;
    add_file(intro, intro.program.name, intro.program.bytes);
    add_file(intro, "DOSBOX.CONF", build.dosbox_conf);
    add_file(intro, floppy_name, std::move(floppy));
    for (size_t i = 0; i < intro.assets.size(); ++i)
        if (!intro.assets[i].empty() || !asset_rules::rules[i].optional)
            add_file(intro, std::string("assets/") + asset_rules::rules[i].file, intro.assets[i]);
    add_file(intro, "README.TXT", readme_text(intro.program.name));
    for (IntroFile& file : web) intro.files.push_back(std::move(file));
    return true;
}

}  // namespace

Intro make_intro(const KitInputs& inputs, const BuildFiles& build) {
    Intro intro;
    intro.assets = host::builtin_assets();
    take(Step<std::vector<uint8_t>>{"font", &KitInputs::font, take_font}, inputs, intro);
    for (const auto& step : text_steps) take(step, inputs, intro);
    for (const PictureStep& step : picture_steps) take_picture(step, inputs, intro);
    take(Step<std::vector<uint8_t>>{"tune", &KitInputs::tune, take_tune}, inputs, intro);
    if (!intro.refusals.empty()) return intro;

    // Only the crawl's text can grow without a bound of its own: the user's
    // input, not the build, when the assets beside the module do not fit.
    host::AssetSet others = intro.assets;
    others[size_t(AssetId::module)].clear();
    const uint32_t others_size = host::asset_block_size(others), room = asset_room(build.program_image);
    if (room != 0 && others_size > room) {
        intro.refusals.push_back({"text", {0, 0, "the assets other than the module take " + std::to_string(others_size) +
                                                     " bytes; this program carries at most " + std::to_string(room)}});
        return intro;
    }

    // What is left to fail is the build's, not the user's: a damaged image or page.
    std::string error;
    if (!compose_program(build.program_image, intro.assets, intro.program, error) ||
        !list_files(inputs, build, intro, error)) {
        intro.files.clear();
        intro.refusals.push_back({"build", {0, 0, error}});
    }
    return intro;
}

}  // namespace kit
