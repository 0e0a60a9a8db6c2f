// vumintro-page: the built-in intro's web page in one file. Given the
// folder the web build made (index.html, vumintro.js, vumintro.wasm), it
// writes vumintro.html there, which plays from a disk with nothing else.
#include <cstdio>
#include <string>

#include "host/kit/output_folder.h"
#include "host/kit/page_files.h"
#include "host/kit/web_page.h"

namespace {

// The one-file page among web/'s files, with the built-in assets.
bool one_file_page(const std::string& page_dir, std::vector<uint8_t>& page, std::string& error) {
    std::vector<kit::IntroFile> parts, files;
    if (!kit::read_page(page_dir, parts, error) || !kit::web_files(parts, {}, files, error)) return false;
    for (kit::IntroFile& file : files)
        if (file.path == std::string("web/") + kit::one_file_name) page = std::move(file.bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vumintro-page WEB_DIR   (writes WEB_DIR/vumintro.html)\n", stderr);
        return 2;
    }
    std::vector<uint8_t> page;
    std::string error;
    kit::OutputFolder folder;
    if (!one_file_page(argv[1], page, error) || !folder.open(argv[1], error) ||
        !folder.write(kit::one_file_name, page, error)) {
        std::fprintf(stderr, "vumintro-page: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s/%s: %zu bytes\n", argv[1], kit::one_file_name, page.size());
    return 0;
}
