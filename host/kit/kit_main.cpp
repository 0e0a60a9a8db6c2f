// vumintro-kit: an intro of the user's own in one folder: the DOS program
// with their text, title, banner, closing text and tune, a DOSBox set-up
// that runs it, the assets as files, a README, the intro's web page when
// the build has made the page, and on request a preview.
#include <cstdio>
#include <string>

#include "host/common/options.h"
#include "host/kit/intro.h"
#include "host/kit/output_folder.h"
#include "host/kit/preview.h"
#include "host/kit/readme.h"
#include "host/kit/web_page.h"

extern const unsigned char kit_program_image[];
extern const unsigned kit_program_image_size;
extern const unsigned char kit_dosbox_conf[];
extern const unsigned kit_dosbox_conf_size;

namespace {

struct KitOptions {
    std::string out;
    kit::KitInputs inputs;
    bool preview = false;
};

host::Option input_option(std::string name, std::string value_name, std::string help,
                          std::optional<std::string>& target) {
    return {std::move(name), std::move(value_name), std::move(help),
            [&target](const std::string& value) { target = value; }};
}

host::CommandLine command_line(KitOptions& o) {
    return {
        "vumintro-kit",
        "--out DIR [--text FILE] [--title WORD] [--banner TEXT] [--signoff FILE] [--tune FILE.mod]\n"
        "                    [--font FILE] [--colours THEME|FILE] [--preview]",
        "Makes an intro of your own in DIR: VUMINTRO.COM (the DOS program), DOSBOX.CONF (run\n"
        "`dosbox -conf DOSBOX.CONF` there), assets/ (for `vumintro --assets DIR/assets`),\n"
        "README.TXT and web/ (the intro as a web page, for any static server). Every input left\n"
        "out keeps the built-in one; texts are UTF-8, and letters with an obvious ASCII form\n"
        "(accents, Cyrillic, curly quotes, dashes) are transliterated.",
        {
            host::text_option("--out", "DIR", "the folder to write (made if missing)", o.out),
            input_option("--text", "FILE",
                         "the crawl's text: wrapped at 19 columns; '# ' heading, '## ' second heading, "
                         "'---' rule",
                         o.inputs.text_file),
            input_option("--title", "WORD", "the title: one to nine of A-Z, 0-9, ! ' + - . ? and space",
                         o.inputs.title),
            input_option("--banner", "TEXT", "the banner's line (about 50 characters fit)", o.inputs.banner),
            input_option("--signoff", "FILE", "the closing text: up to 25 lines of up to 79 characters",
                         o.inputs.signoff_file),
            input_option("--tune", "FILE.mod", "the music: a MOD module of up to 8 channels", o.inputs.tune_file),
            input_option("--font", "FILE", "the crawl's 8x8 font: 768 bytes, codes 32 to 127", o.inputs.font_file),
            input_option("--colours", "THEME|FILE",
                         "the colours: a theme (amber, green, ice, sunset) or a file of colours per role "
                         "(docs/kit.md)",
                         o.inputs.colours),
            host::switch_option("--preview", "also write preview.mp4 (20 s) and preview.png (one pass of the text)",
                                o.preview),
        },
        {"vumintro-kit --out myintro --text ad.txt --title REEFNIGHT --banner 'CALL 555-0199' "
         "--signoff bye.txt --tune song.mod --preview"},
    };
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vumintro-kit: %s\n", message.c_str());
    return 1;
}

std::vector<uint8_t> bytes_of(const unsigned char* data, unsigned size) { return {data, data + size}; }

bool write_assets(const kit::OutputFolder& out, const host::AssetSet& assets, std::string& error) {
    kit::OutputFolder folder;
    if (!folder.open_subfolder(out, "assets", error)) return false;
    // An optional asset left out has no file, and none from an earlier run stays.
    for (size_t i = 0; i < assets.size(); ++i) {
        bool left_out = assets[i].empty() && host::asset_is_optional(AssetId(i));
        if (left_out ? !folder.remove(host::asset_file_names[i], error)
                     : !folder.write(host::asset_file_names[i], assets[i], error))
            return false;
    }
    return true;
}

// The intro's web page, from the page the build made beside this program;
// a build without the page (no emscripten) writes the rest and says so.
bool write_web(const kit::OutputFolder& out, const std::string& program, const host::AssetSet& assets,
               bool& written, std::string& error) {
    const std::string page_dir = kit::page_folder_beside(program);
    written = kit::page_is_built(page_dir);
    if (!written) {
        std::fprintf(stderr, "vumintro-kit: no web page written: %s holds no built page (make web builds it)\n",
                     page_dir.c_str());
        return true;
    }
    return kit::write_web_page(out, page_dir, host::asset_block_of(assets), error);
}

}  // namespace

int main(int argc, char** argv) {
    KitOptions o;
    const host::CommandLine line = command_line(o);
    host::parse_command_line(line, argc, argv);
    if (o.out.empty()) host::command_line_error(line, "--out DIR is needed");

    std::string error;
    kit::Intro intro;
    const std::vector<uint8_t> image = bytes_of(kit_program_image, kit_program_image_size);
    if (!kit::make_intro(o.inputs, image, intro, error)) return fail(error);

    kit::OutputFolder out;
    if (!out.open(o.out, error) || !out.write("VUMINTRO.COM", intro.com, error) ||
        !out.write("DOSBOX.CONF", bytes_of(kit_dosbox_conf, kit_dosbox_conf_size), error) ||
        !write_assets(out, intro.assets, error) || !out.write("README.TXT", kit::readme_text(o.out), error))
        return fail(error);
    bool web = false;
    if (!write_web(out, argv[0], intro.assets, web, error)) return fail(error);
    if (o.preview && !kit::write_preview(out, argv[0], error)) return fail(error);
    std::printf("%s: VUMINTRO.COM (%zu bytes; a module may take up to %u bytes), DOSBOX.CONF, assets/, README.TXT%s%s\n",
                o.out.c_str(), intro.com.size(), intro.largest_module, web ? ", web/" : "",
                o.preview ? ", preview.mp4, preview.png" : "");
    return 0;
}
