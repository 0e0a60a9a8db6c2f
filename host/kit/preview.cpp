#include "host/kit/preview.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "host/common/asset_folder.h"
#include "host/common/file_bytes.h"
#include "host/common/frame_image.h"
#include "host/common/png_writer.h"
#include "host/common/show.h"
#include "host/kit/colours.h"
#include "host/kit/one_bit_picture.h"
#include "machine/cards.h"
#include "pc/asset_formats.h"
#include "pc/ports.h"

extern char** environ;

namespace kit {

namespace {

constexpr unsigned preview_frames = 1402;  // 20 seconds at 70.086 frames a second
constexpr int sheet_columns = 4;
constexpr int sheet_rows = 3;
constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr unsigned frames_per_crawl_line = 40;
constexpr size_t preview_file_limit = size_t(1) << 30;  // the 20 s video takes about 4 MB

// vumintro-record beside this program (the build and an installation
// keep them together).
std::string recorder_beside(const std::string& program) {
    std::error_code ignored;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (self.empty()) self = program;
    return (self.parent_path() / "vumintro-record").string();
}

bool run_program(const std::vector<std::string>& words, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // What the show prints (its closing text) is not the kit's to print.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot start " + words[0];
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) break;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = words[0] + " did not make the preview video";
        return false;
    }
    return true;
}

// Makes the file `name` in a private temporary folder with `make` (given
// its path there), then writes its bytes into `out`.
bool through_scratch(const OutputFolder& out, const std::string& name,
                     const std::function<bool(const std::string&, std::string&)>& make, std::string& error) {
    char scratch[] = "/tmp/vumintro-kit-XXXXXX";
    if (!mkdtemp(scratch)) {
        error = "cannot make a temporary folder for " + name;
        return false;
    }
    const std::string path = std::string(scratch) + "/" + name;
    std::vector<uint8_t> bytes;
    bool made = make(path, error) && host::read_file_bytes(path, bytes, error, preview_file_limit) &&
                out.write(name, bytes, error);
    std::remove(path.c_str());
    rmdir(scratch);
    return made;
}

bool write_video(const OutputFolder& out, const std::string& program, std::string& error) {
    return through_scratch(out, "preview.mp4", [&](const std::string& path, std::string& failure) {
        return run_program({recorder_beside(program), "--assets", out.path() + "/assets", "--frames",
                            std::to_string(preview_frames), "--video", path},
                           failure);
    }, error);
}

// The show run on a software PC without a card, its screen copied into
// the sheet at each of the chosen frames.
bool write_contact_sheet(const OutputFolder& out, std::string& error) {
    host::AssetSet assets;
    if (!host::read_asset_folder(out.path() + "/assets", assets, error)) return false;
    const size_t records = crawl_format::records_in(u32(assets[size_t(AssetId::crawl_text)].size()));
    const unsigned pass = unsigned(records) * frames_per_crawl_line;
    const int shots = sheet_columns * sheet_rows;

    // The shared run set-up gives the show a private DOS directory for its
    // scratch tune; what the show prints is not the kit's to print.
    host::ShowOptions options;
    options.card = machine::CardConfig{machine::CardType::none};
    options.asset_block = host::asset_block_of(assets);
    host::Show show(options);
    machine::Machine& m = show.machine();
    m.set_console_sink([](u8) {});
    std::vector<uint8_t> sheet(size_t(sheet_columns * screen_width * sheet_rows * screen_height));
    host::Dac dac{};
    int taken = 0;
    m.keyboard().set_read_hook([&](unsigned frame) {
        if (taken == shots || frame != (unsigned(taken) + 1) * pass / unsigned(shots)) return;
        int left = (taken % sheet_columns) * screen_width;
        int top = (taken / sheet_columns) * screen_height;
        for (int y = 0; y < screen_height; ++y)
            std::copy_n(m.screen().data() + y * screen_width, screen_width,
                        sheet.begin() + long((top + y) * sheet_columns * screen_width + left));
        dac = host::dac_of(m);
        if (++taken == shots) m.key(keyboard_controller::esc_make_code);
    });
    show.run();
    return through_scratch(out, "preview.png", [&](const std::string& path, std::string& failure) {
        return host::write_indexed_png(path, sheet.data(), sheet_columns * screen_width, sheet_rows * screen_height,
                                       dac, failure);
    }, error);
}

host::Dac dac_of_palette(const std::vector<uint8_t>& palette) {
    host::Dac dac{};
    for (size_t i = 0; i < dac.size(); ++i)
        for (size_t c = 0; c < 3; ++c) dac[i][c] = palette[i * 3 + c];
    return dac;
}

}  // namespace

bool write_logo_tiles(const OutputFolder& out, const std::vector<uint8_t>& glyphs, const std::vector<uint8_t>& palette,
                      std::string& error) {
    constexpr int across = 5, down = 6;  // a mode 13h pixel on a 4:3 screen
    const std::vector<uint8_t> strip = title_strip(glyphs, title_entry);
    const int rows = int(strip.size()) / screen_width;
    std::vector<uint8_t> large(strip.size() * across * down);
    for (int y = 0; y < rows * down; ++y)
        for (int x = 0; x < screen_width * across; ++x)
            large[size_t(y * screen_width * across + x)] = strip[size_t(y / down * screen_width + x / across)];
    return through_scratch(out, "logo-tiles.png", [&](const std::string& path, std::string& failure) {
        return host::write_indexed_png(path, large.data(), screen_width * across, rows * down, dac_of_palette(palette),
                                       failure);
    }, error);
}

bool write_preview(const OutputFolder& out, const std::string& program, std::string& error) {
    return write_contact_sheet(out, error) && write_video(out, program, error);
}

}  // namespace kit
