// vumintro-kit: an intro of the user's own in one folder or one ZIP: the
// DOS program with their text, title, banner, closing text and tune, a
// DOSBox set-up that runs it, the assets as files, a README, the intro's
// web page when the build has made the page, and on request a preview.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/common/file_bytes.h"
#include "host/common/options.h"
#include "host/common/stop_signals.h"
#include "host/kit/build_files.h"
#include "host/kit/colours.h"
#include "host/kit/intro.h"
#include "host/kit/intro_zip.h"
#include "host/kit/output_folder.h"
#include "host/kit/page_files.h"
#include "host/kit/png_picture.h"
#include "host/kit/preview.h"
#include "host/kit/staged_folder.h"

namespace {

// The files the user named, read into the kit's inputs before it runs.
struct InputFiles {
    std::optional<std::string> text, signoff, tune, font;
    std::optional<std::string> colours;  // a theme's name or a file
    std::optional<std::string> logo, banner_image;  // PNG pictures
};

struct KitOptions {
    std::string out;
    std::string zip;
    kit::KitInputs inputs;
    InputFiles files;
    bool preview = false;
    bool force = false;
};

// What the kit writes into the folder (a name ending in '/' is a folder);
// in a folder it wrote before, those this run does not write go.
const std::vector<std::string> intro_entries = {"VUMINTRO.COM", "VUMINTRO.EXE", "DOSBOX.CONF",  "assets/",
                                                "README.TXT",   "web/",         "preview.mp4",  "preview.png",
                                                "logo-tiles.png"};

host::Option input_option(std::string name, std::string value_name, std::string help,
                          std::optional<std::string>& target) {
    return {std::move(name), std::move(value_name), std::move(help),
            [&target](const std::string& value) { target = value; }};
}

kit::LogoFit logo_fit(const std::string& value) {
    if (value == "spread") return kit::LogoFit::spread;
    if (value == "span") return kit::LogoFit::span;
    throw host::OptionError("--logo-fit takes spread or span, not '" + value + "'");
}

kit::Ink ink_of(const std::string& value) {
    if (value == "light") return kit::Ink::light;
    if (value == "dark") return kit::Ink::dark;
    throw host::OptionError("--ink takes light or dark, not '" + value + "'");
}

host::CommandLine command_line(KitOptions& o) {
    return {
        "vumintro-kit",
        "--out DIR | --zip FILE [--text FILE] [--title WORD] [--banner TEXT] [--signoff FILE]\n"
        "                    [--tune FILE.mod] [--font FILE] [--logo FILE.png] [--banner-image FILE.png]\n"
        "                    [--colours THEME|FILE] [--preview] [--force]",
        "Makes an intro of your own in DIR: VUMINTRO.COM (the DOS program; VUMINTRO.EXE when\n"
        "the tune is too large for a .COM), DOSBOX.CONF (run `dosbox -conf DOSBOX.CONF` there),\n"
        "VUMINTRO.IMG (a floppy that boots into the intro), assets/ (for `vumintro --assets DIR/assets`),\n"
        "README.TXT and web/ (the intro as a web page for any static server, and in one file,\n"
        "web/vumintro.html, that plays from a disk); --zip FILE writes the same files as one ZIP.\n"
        "Every input left out keeps the built-in one; texts are UTF-8, and letters with an\n"
        "obvious ASCII form (accents, Cyrillic, curly quotes, dashes, symbols such as € and ©)\n"
        "are transliterated.",
        {
            host::text_option("--out", "DIR", "the folder to write: a new or empty one, or one the kit made before",
                              o.out),
            host::text_option("--zip", "FILE", "the intro's files as one ZIP (needs node)", o.zip),
            input_option("--text", "FILE",
                         "the crawl's text: wrapped at 19 columns; '# ' heading, '## ' second heading, "
                         "'---' rule",
                         o.files.text),
            input_option("--title", "WORD", "the title: one to nine of A-Z, 0-9, ! ' + - . ? and space",
                         o.inputs.title),
            input_option("--banner", "TEXT", "the banner's line (about 50 characters fit)", o.inputs.banner),
            input_option("--signoff", "FILE", "the closing text: up to 25 lines of up to 79 characters",
                         o.files.signoff),
            input_option("--tune", "FILE.mod", "the music: a MOD module of up to 8 channels", o.files.tune),
            input_option("--font", "FILE", "the crawl's 8x8 font: 768 bytes, codes 32 to 127", o.files.font),
            input_option("--logo", "FILE.png", "the title as a picture, in the nine 24x16 tiles the title's letters take",
                         o.files.logo),
            host::Option{"--logo-fit", "spread|span",
                         "spread (default): the logo fills the tiles' 216 columns, parted at the gaps; span: "
                         "280 columns, the gaps hide what falls in them",
                         [&o](const std::string& v) { o.inputs.pictures.fit = logo_fit(v); }},
            input_option("--banner-image", "FILE.png", "the banner as a picture, 256x6, instead of --banner",
                         o.files.banner_image),
            host::Option{"--ink", "light|dark",
                         "what the pictures draw: light on dark or dark on light (default: what their border says)",
                         [&o](const std::string& v) { o.inputs.pictures.ink = ink_of(v); }},
            host::switch_option("--dither", "greys of the pictures as an ordered dither instead of a threshold",
                                o.inputs.pictures.dither),
            input_option("--colours", "THEME|FILE",
                         "the colours: a theme (amber, green, ice, sunset) or a file of colours per role "
                         "(docs/kit.md)",
                         o.files.colours),
            host::switch_option("--preview",
                                "also write preview.mp4 (20 s) and preview.png (twelve frames of the text) into DIR",
                                o.preview),
            host::switch_option("--force", "write into a folder that holds other files too (its own stay)", o.force),
        },
        {"vumintro-kit --out myintro --text ad.txt --title REEFNIGHT --banner 'CALL 555-0199' "
         "--signoff bye.txt --tune song.mod --preview",
         "vumintro-kit --out myintro --text ad.txt --logo logo.png --colours amber --preview",
         "vumintro-kit --zip myintro.zip --text ad.txt --tune song.mod"},
    };
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vumintro-kit: %s\n", message.c_str());
    return 1;
}

// Reads the file at `path`, when one is named, into `target`.
template <typename Value>
bool read_input(const char* option, const std::optional<std::string>& path, std::optional<Value>& target,
                std::string& error) {
    if (!path) return true;
    std::vector<uint8_t> bytes;
    if (!host::read_file_bytes(*path, bytes, error)) {
        error = std::string(option) + ": " + error;
        return false;
    }
    target = Value(bytes.begin(), bytes.end());
    return true;
}

std::string theme_list() {
    std::string list;
    for (const std::string& name : kit::theme_names()) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// A theme's colours, or else those of the file of that name.
bool read_colours(const std::optional<std::string>& theme_or_file, kit::KitInputs& inputs, std::string& error) {
    if (!theme_or_file) return true;
    const std::string theme = kit::theme_colours(*theme_or_file);
    if (!theme.empty()) {
        inputs.colours = theme;
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!host::read_file_bytes(*theme_or_file, bytes, error)) {
        error = "--colours: no theme '" + *theme_or_file + "' (" + theme_list() + "), and " + error;
        return false;
    }
    inputs.colours = std::string(bytes.begin(), bytes.end());
    return true;
}

// The PNG picture at `path`, when one is named, into `target`.
bool read_picture(const char* option, const std::optional<std::string>& path,
                  std::optional<kit::RgbaPicture>& target, std::string& error) {
    if (!path) return true;
    kit::RgbaPicture picture;
    if (!kit::read_png_picture(*path, picture, error)) {
        error = std::string(option) + ": " + error;
        return false;
    }
    target = std::move(picture);
    return true;
}

bool read_inputs(const InputFiles& files, kit::KitInputs& inputs, std::string& error) {
    return read_picture("--logo", files.logo, inputs.logo, error) &&
           read_picture("--banner-image", files.banner_image, inputs.banner_image, error) &&
           read_input("--text", files.text, inputs.text, error) &&
           read_input("--signoff", files.signoff, inputs.signoff, error) &&
           read_input("--tune", files.tune, inputs.tune, error) &&
           read_input("--font", files.font, inputs.font, error) && read_colours(files.colours, inputs, error);
}

// "--text ad.txt: line 3, column 7: no ASCII form for U+2603"
std::string refusal_line(const kit::Refusal& r, const KitOptions& o) {
    const std::optional<std::string>* file = r.field == "text"      ? &o.files.text
                                             : r.field == "signoff" ? &o.files.signoff
                                             : r.field == "tune"    ? &o.files.tune
                                             : r.field == "font"    ? &o.files.font
                                             : r.field == "colours" ? &o.files.colours
                                             : r.field == "logo"    ? &o.files.logo
                                             : r.field == "banner_image" ? &o.files.banner_image
                                                                    : nullptr;
    std::string option = "--" + r.field;
    std::replace(option.begin(), option.end(), '_', '-');
    std::string line = r.field == "build" ? "the build" : option;
    if (file && *file) line += " " + **file;
    std::string place;
    if (r.fault.line) place = "line " + std::to_string(r.fault.line);
    if (r.fault.column) place += (place.empty() ? "" : ", ") + std::string("column ") + std::to_string(r.fault.column);
    return line + ": " + (place.empty() ? "" : place + ": ") + r.fault.message;
}

// Writes `files` into the folder `top`, each folder of a path made as a
// subfolder of the one before.
bool write_folder(const kit::OutputFolder& top, const std::vector<kit::IntroFile>& files, std::string& error) {
    for (const kit::IntroFile& file : files) {
        size_t slash = file.path.find('/');
        if (slash == std::string::npos) {
            if (!top.write(file.path, file.bytes, error)) return false;
            continue;
        }
        kit::OutputFolder folder;
        if (!folder.open_subfolder(top, file.path.substr(0, slash), error) ||
            !folder.write(file.path.substr(slash + 1), file.bytes, error))
            return false;
    }
    return true;
}

// Writes the ZIP of `files` as `path`, whole or not at all.
bool write_zip(const std::string& path, const std::vector<kit::IntroFile>& files, const std::string& program,
               std::string& error) {
    std::vector<uint8_t> zip;
    if (!kit::zip_intro(files, kit::program_folder(program) + "/zip", zip, error)) return false;
    std::filesystem::path where(path);
    kit::OutputFolder folder;
    return folder.open(where.has_parent_path() ? where.parent_path().string() : ".", error) &&
           folder.write(where.filename().string(), zip, error);
}

// The show's page from the build beside this program; a build without the
// page (no emscripten) makes the intro without web/ and says so.
bool add_page(const std::string& program, kit::BuildFiles& build, std::string& error) {
    const std::string page_dir = kit::page_folder_beside(program);
    if (kit::page_is_built(page_dir)) return kit::read_page(page_dir, build.page, error);
    std::fprintf(stderr, "vumintro-kit: no web page written: %s holds no built page (make web builds it)\n",
                 page_dir.c_str());
    return true;
}

// The logo's tiles as a picture, for the user to see what the logo became.
bool write_logo_preview(const kit::OutputFolder& out, const kit::KitInputs& inputs, const host::AssetSet& assets,
                        std::string& error) {
    if (!inputs.logo) return true;
    const std::vector<uint8_t>& palette = assets[size_t(AssetId::palette)];
    return kit::write_logo_tiles(out, assets[size_t(AssetId::title_glyphs)],
                                 palette.empty() ? kit::builtin_palette() : palette, error);
}

}  // namespace

int main(int argc, char** argv) {
    KitOptions o;
    const host::CommandLine line = command_line(o);
    host::parse_command_line(line, argc, argv);
    if (o.out.empty() && o.zip.empty()) host::command_line_error(line, "--out DIR or --zip FILE is needed");
    if (o.preview && o.out.empty()) host::command_line_error(line, "--preview writes into --out DIR");

    std::string error;
    if (!read_inputs(o.files, o.inputs, error)) return fail(error);
    kit::BuildFiles build = kit::builtin_build_files();
    if (!add_page(argv[0], build, error)) return fail(error);
    o.inputs.preview_image = o.preview && !build.page.empty();
    const kit::Intro intro = kit::make_intro(o.inputs, build);
    for (const kit::Refusal& refusal : intro.refusals) fail(refusal_line(refusal, o));
    if (!intro.refusals.empty()) return 1;

    // The folder is written aside and moved in whole at the end (what an
    // earlier run of the kit left there and this one does not write goes),
    // so a failure or a stop signal leaves it as it was; a folder of the
    // user's own is refused before anything is written.
    host::StopSignals stop;
    kit::StagedFolder staged;
    if (!o.out.empty() && !staged.begin(o.out, intro_entries, o.force, error)) return fail(error);
    const kit::OutputFolder& out = staged.staging();
    const bool written =
        (o.zip.empty() || write_zip(o.zip, intro.files, argv[0], error)) &&
        (o.out.empty() || (write_folder(out, intro.files, error) && write_logo_preview(out, o.inputs, intro.assets, error) &&
                           (!o.preview || kit::write_preview(out, argv[0], !build.page.empty(), error))));
    if (stop.requested()) {
        staged.discard();
        std::fprintf(stderr, "vumintro-kit: stopped by %s; nothing was written\n", stop.signal_name());
        host::StopSignals::end_by_signal();
    }
    if (!written || (!o.out.empty() && !staged.commit(error))) return fail(error);
    std::printf("%s: %s (%zu bytes), DOSBOX.CONF, assets/, README.TXT%s%s%s\n", (o.out.empty() ? o.zip : o.out).c_str(),
                intro.program.name.c_str(), intro.program.bytes.size(), build.page.empty() ? "" : ", web/",
                o.preview ? ", preview.mp4, preview.png" : "", o.inputs.logo && !o.out.empty() ? ", logo-tiles.png" : "");
    return 0;
}
