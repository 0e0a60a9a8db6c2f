// vumintro-floppy: a bootable floppy image of a DOS program on our
// resident DOS layer, with other files beside it, the way the build makes
// the release's floppy and the test floppies (the kit makes an intro's
// with the same writer).
#include <cstdio>
#include <string>

#include "host/common/file_bytes.h"
#include "host/kit/floppy_image.h"
#include "host/kit/output_folder.h"

namespace {

const char usage[] = "usage: vumintro-floppy BOOT.BIN LAYER.BIN OUT.IMG PROGRAM [FILE...] [--tail=TEXT]\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "vumintro-floppy: %s\n", message.c_str());
    return 1;
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    kit::FloppyParts parts;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.starts_with("--tail="))
            parts.tail = arg.substr(7);
        else
            paths.push_back(arg);
    }
    if (paths.size() < 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string error;
    if (!host::read_file_bytes(paths[0], parts.boot_sector, error) ||
        !host::read_file_bytes(paths[1], parts.layer, error))
        return fail(error);
    for (size_t i = 3; i < paths.size(); ++i) {
        kit::FloppyFile file{base_name(paths[i]), {}};
        if (!host::read_file_bytes(paths[i], file.bytes, error, kit::floppy_bytes)) return fail(error);
        parts.files.push_back(std::move(file));
    }
    std::vector<uint8_t> image = kit::make_floppy(parts, error);
    if (image.empty()) return fail(error);
    const std::string& out = paths[2];
    size_t slash = out.rfind('/');
    kit::OutputFolder folder;
    if (!folder.open(slash == std::string::npos ? "." : out.substr(0, slash), error) ||
        !folder.write(base_name(out), image, error))
        return fail(error);
    return 0;
}
