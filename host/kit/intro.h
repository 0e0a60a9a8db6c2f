// An intro of the user's own, made from inputs in memory: the files of its
// folder with their bytes (the DOS program, its DOSBox set-up, the assets,
// README.TXT, the web page), or the refusals of the inputs it cannot
// carry. The command line and the studio page both make their intros
// through make_intro, so the two cannot write different files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/asset_folder.h"
#include "host/kit/fault.h"
#include "host/kit/one_bit_picture.h"
#include "host/kit/program_file.h"

namespace kit {

// Every member starts empty, keeping the built-in input, so that a
// designated initializer may name any few.
struct KitInputs {
    std::optional<std::string> text{};           // UTF-8 crawl text
    std::optional<std::string> title{};          // one to nine characters
    std::optional<std::string> banner{};         // one line
    std::optional<std::string> signoff{};        // UTF-8 closing text
    std::optional<std::vector<uint8_t>> tune{};  // a MOD file
    std::optional<std::vector<uint8_t>> font{};  // 768-byte 8x8 font
    std::optional<std::string> colours{};        // a colours text (host/kit/colours.h)
    std::optional<RgbaPicture> logo{};           // the title as a picture, instead of `title`
    std::optional<RgbaPicture> banner_image{};   // the banner as a picture, instead of `banner`
    PictureOptions pictures{};                   // how the two pictures become one bit
    bool preview_image = false;  // the page names web/preview.png, which the front end writes, for link previews
};

// The name of the intro's bootable floppy among its files.
constexpr char floppy_name[] = "VUMINTRO.IMG";

// One file of an intro folder; folders in `path` are separated by '/'.
struct IntroFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// What the build gives every intro.
struct BuildFiles {
    std::vector<uint8_t> program_image;  // the released program, without assets
    std::vector<uint8_t> dosbox_conf;
    // The floppy's: the boot sector, the resident DOS layer and the
    // program's manual beside it (VUMINTRO.TXT).
    std::vector<uint8_t> boot_sector{};
    std::vector<uint8_t> resident_layer{};
    std::vector<uint8_t> dos_manual{};
    // The show's web page (index.html, vumintro.js, vumintro.wasm); none:
    // the intro has no web/.
    std::vector<IntroFile> page;
};

// An input the kit refuses: `field` is the KitInputs member's name, or
// "build" when the build's own files are at fault (a damaged image or page).
struct Refusal {
    std::string field;
    Fault fault;
};

struct Intro {
    // In the order they are written, an optional asset left out without a
    // file; none when refused.
    std::vector<IntroFile> files;
    std::vector<Refusal> refusals;   // one for each input refused
    host::AssetSet assets;
    ProgramFile program;  // VUMINTRO.COM, or VUMINTRO.EXE when the .COM cannot carry the module
};

// The intro of `inputs` with the build's `build` files.
Intro make_intro(const KitInputs& inputs, const BuildFiles& build);

}  // namespace kit
