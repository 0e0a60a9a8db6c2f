// vumintro-pack: a .COM from a linked program image and six or seven asset
// files (font, crawl text, title, banner, closing text, module, and a
// palette when the intro has colours of its own), the way the
// build makes every program it links. Without asset files the .COM gets an
// empty asset block, for test programs that show no assets. When the
// module does not fit the .COM, the program is an .EXE: OUT.COM's name
// then ends in .EXE instead.
#include <cstdio>
#include <string>

#include "host/common/asset_folder.h"
#include "host/common/file_bytes.h"
#include "host/common/module_check.h"
#include "host/kit/com_image.h"
#include "host/kit/output_folder.h"
#include "host/kit/program_file.h"

namespace {

const char usage[] =
    "usage: vumintro-pack IMAGE OUT.COM [FONT TEXT TITLE BANNER SIGNOFF MODULE [PALETTE]]\n";
const char help[] =
    "Writes OUT.COM: the linked program IMAGE followed by an asset block of the asset files\n"
    "(checked as an intro's assets are), or an empty block without them.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "vumintro-pack: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int count = int(asset_block::asset_count);
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        return 0;
    }
    if (argc != 3 && argc != 2 + count && argc != 3 + count) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string error;
    std::vector<uint8_t> image;
    if (!host::read_file_bytes(argv[1], image, error)) return fail(error);
    host::AssetSet assets;
    if (argc > 3) {
        std::array<std::string, asset_block::asset_count> paths;
        for (int i = 0; i < argc - 3; ++i) paths[size_t(i)] = argv[3 + i];
        if (!host::read_asset_files(paths, assets, error)) return fail(error);
        error = host::check_module_bytes(assets[size_t(AssetId::module)]);
        if (!error.empty()) return fail(paths[size_t(AssetId::module)] + ": the player refuses it: " + error);
    }
    kit::ProgramFile program;
    if (!kit::compose_program(image, assets, program, error)) return fail(error);
    std::string out = argv[2];
    if (program.name.ends_with(".EXE") && out.ends_with(".COM")) out.replace(out.size() - 4, 4, ".EXE");
    size_t slash = out.rfind('/');
    kit::OutputFolder folder;
    if (!folder.open(slash == std::string::npos ? "." : out.substr(0, slash), error)) return fail(error);
    if (!folder.write(out.substr(slash + 1), program.bytes, error)) return fail(error);
    const std::vector<uint8_t> block = host::asset_block_of(assets, kit::asset_room(image));
    std::printf("%s: program %zu bytes, assets %u of %u bytes in its segment, %zu after it\n", out.c_str(),
                image.size(), unsigned(asset_block::block_size(block.data())), kit::asset_room(image),
                block.size() - asset_block::block_size(block.data()));
    return 0;
}
