// The intro studio's kit: the kit library built to WebAssembly for the
// studio page (studio.html), which calls it through embind:
//   makeIntro(inputs, page)  the intro of `inputs` ({text, title, banner,
//                            signoff, colours: strings; tune, font:
//                            Uint8Array; logo, banner_image: pictures
//                            {width, height, rgba}; ink "light" or
//                            "dark", dither true, fit "span": how the
//                            pictures become one bit; each optional)
//                            with the show's `page` files ([{path, bytes}]):
//                            {files: [{path, bytes}],
//                            refusals: [{field, line, column, message}],
//                            assetBlock, program: the DOS program's name}
//   frameShowingLine(text, line)  the frame on which line `line` of the
//                            crawl text comes onto the plane
//   pageFileNames()          the show's page files the kit takes
//   oneFilePage(page)        the show's page in one file (vumintro.html,
//                            with the built-in assets) of its `page` files,
//                            as a Uint8Array; null when they lack a place
//   themeNames(), themeColours(name)  the colour themes and their texts
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "host/kit/build_files.h"
#include "host/kit/colours.h"
#include "host/kit/crawl_layout.h"
#include "host/kit/intro.h"
#include "host/kit/one_bit_picture.h"
#include "host/kit/transliterate.h"
#include "host/kit/web_page.h"

namespace {

using emscripten::val;

std::vector<uint8_t> bytes_of(const val& array) { return emscripten::convertJSArrayToNumberVector<uint8_t>(array); }

// A Uint8Array of its own with `bytes`.
val uint8_array(const std::vector<uint8_t>& bytes) {
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

bool given(const val& value) { return !value.isUndefined() && !value.isNull(); }

template <typename Value>
void take(const val& inputs, const char* name, std::optional<Value>& target) {
    val value = inputs[name];
    if (!given(value)) return;
    if constexpr (std::is_same_v<Value, std::string>) {
        target = value.as<std::string>();
    } else if constexpr (std::is_same_v<Value, kit::RgbaPicture>) {
        target = kit::RgbaPicture{value["width"].as<int>(), value["height"].as<int>(), bytes_of(value["rgba"])};
    } else {
        target = bytes_of(value);
    }
}

kit::PictureOptions picture_options(const val& inputs) {
    kit::PictureOptions options;
    const std::string ink = given(inputs["ink"]) ? inputs["ink"].as<std::string>() : "";
    if (ink == "light") options.ink = kit::Ink::light;
    if (ink == "dark") options.ink = kit::Ink::dark;
    options.dither = given(inputs["dither"]) && inputs["dither"].as<bool>();
    if (given(inputs["fit"]) && inputs["fit"].as<std::string>() == "span") options.fit = kit::LogoFit::span;
    return options;
}

kit::KitInputs kit_inputs(const val& inputs) {
    kit::KitInputs in;
    take(inputs, "text", in.text);
    take(inputs, "title", in.title);
    take(inputs, "banner", in.banner);
    take(inputs, "signoff", in.signoff);
    take(inputs, "tune", in.tune);
    take(inputs, "font", in.font);
    take(inputs, "colours", in.colours);
    take(inputs, "logo", in.logo);
    take(inputs, "banner_image", in.banner_image);
    in.pictures = picture_options(inputs);
    return in;
}

val file_list(const std::vector<kit::IntroFile>& files) {
    val list = val::array();
    for (const kit::IntroFile& f : files) {
        val file = val::object();
        file.set("path", f.path);
        file.set("bytes", uint8_array(f.bytes));
        list.call<void>("push", file);
    }
    return list;
}

val refusal_list(const std::vector<kit::Refusal>& refusals) {
    val list = val::array();
    for (const kit::Refusal& r : refusals) {
        val refusal = val::object();
        refusal.set("field", r.field);
        refusal.set("line", unsigned(r.fault.line));
        refusal.set("column", unsigned(r.fault.column));
        refusal.set("message", r.fault.message);
        list.call<void>("push", refusal);
    }
    return list;
}

std::vector<kit::IntroFile> page_files(const val& page) {
    std::vector<kit::IntroFile> files;
    const unsigned count = page["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) files.push_back({page[i]["path"].as<std::string>(), bytes_of(page[i]["bytes"])});
    return files;
}

val make_intro(val inputs, val page) {
    kit::BuildFiles build = kit::builtin_build_files();
    build.page = page_files(page);
    const kit::Intro intro = kit::make_intro(kit_inputs(inputs), build);
    val result = val::object();
    result.set("files", file_list(intro.files));
    result.set("refusals", refusal_list(intro.refusals));
    result.set("assetBlock", intro.refusals.empty() ? uint8_array(host::asset_block_of(intro.assets)) : val::null());
    result.set("program", intro.program.name);
    return result;
}

unsigned frame_showing_line(std::string text, unsigned line) {
    std::vector<std::string> lines;
    kit::Fault fault;
    if (!kit::ascii_lines(text, lines, fault)) return 0;
    return kit::frame_showing_line(lines, line);
}

val string_list(const std::vector<std::string>& strings) {
    val list = val::array();
    for (const std::string& s : strings) list.call<void>("push", s);
    return list;
}

val one_file_page(val page) {
    std::vector<kit::IntroFile> files;
    std::string error;
    if (!kit::web_files(page_files(page), {}, files, error)) return val::null();
    for (const kit::IntroFile& file : files)
        if (file.path == std::string("web/") + kit::one_file_name) return uint8_array(file.bytes);
    return val::null();
}

val page_file_names() { return string_list(kit::page_file_names()); }
val theme_names() { return string_list(kit::theme_names()); }

}  // namespace

EMSCRIPTEN_BINDINGS(vumintro_studio) {
    emscripten::function("makeIntro", &make_intro);
    emscripten::function("frameShowingLine", &frame_showing_line);
    emscripten::function("pageFileNames", &page_file_names);
    emscripten::function("oneFilePage", &one_file_page);
    emscripten::function("themeNames", &theme_names);
    emscripten::function("themeColours", &kit::theme_colours);
}
