#include "host/kit/preview.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "host/common/asset_folder.h"
#include "host/common/file_bytes.h"
#include "host/common/frame_image.h"
#include "host/common/png_writer.h"
#include "host/common/show.h"
#include "host/common/stop_signals.h"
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
constexpr int shot_height = 240;  // 200 rows at the 4:3 screen's shape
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

// The last line `path` holds, or "" without one.
std::string last_line_of(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (!host::read_file_bytes(path, bytes, ignored)) return "";
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

// Runs `words` to its end, its messages kept in `log` for a failure's
// line; a stop signal ends it through its own teardown first.
bool run_program(const std::vector<std::string>& words, const std::string& log, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // What the show prints (its closing text) is not the kit's to print.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot start " + words[0];
        return false;
    }
    int status = 0;
    bool stopping = false;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) break;
        if (host::StopSignals::requested() && !stopping) {
            kill(pid, SIGTERM);  // it removes what it made
            stopping = true;
        }
        const timespec poll_interval{0, 20 * 1000 * 1000};
        nanosleep(&poll_interval, nullptr);
    }
    const std::string said = last_line_of(log);
    unlink(log.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = words[0] + " did not make the preview video" + (said.empty() ? "" : " (" + said + ")");
        return false;
    }
    return true;
}

// Makes the file `name` in a private temporary folder with `make` (given
// its path there), then writes its bytes into `out`.
bool through_scratch(const OutputFolder& out, const std::string& name,
                     const std::function<bool(const std::string&, std::string&)>& make, std::string& error,
                     const OutputFolder* also = nullptr) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string scratch = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/vumintro-kit-XXXXXX";
    if (!mkdtemp(scratch.data())) {
        error = "cannot make a temporary folder for " + name;
        return false;
    }
    const std::string path = scratch + "/" + name;
    std::vector<uint8_t> bytes;
    bool made = make(path, error) && host::read_file_bytes(path, bytes, error, preview_file_limit) &&
                out.write(name, bytes, error) && (!also || also->write(name, bytes, error));
    std::remove(path.c_str());
    rmdir(scratch.c_str());
    return made;
}

bool write_video(const OutputFolder& out, const std::string& program, std::string& error) {
    return through_scratch(out, "preview.mp4", [&](const std::string& path, std::string& failure) {
        return run_program({recorder_beside(program), "--assets", out.path() + "/assets", "--frames",
                            std::to_string(preview_frames), "--video", path},
                           path + ".log", failure);
    }, error);
}

// The first and the last frame of the sheet: from the first line after the
// blank lines the text opens with to shortly after its last line came in,
// so that every frame shows text.
struct SheetFrames {
    unsigned first;
    unsigned last;
};

SheetFrames text_on_screen(const std::vector<uint8_t>& crawl) {
    const unsigned records = crawl_format::records_in(u32(crawl.size()));
    auto blank = [&](unsigned r) {
        auto line = crawl.begin() + long(r * crawl_format::record_bytes);
        return std::all_of(line, line + crawl_format::line_chars, [](uint8_t c) { return c == ' '; });
    };
    unsigned first = 0, last = records;
    while (first < records && blank(first)) ++first;
    while (last > first && blank(last - 1)) --last;
    if (first == records) return {frames_per_crawl_line, records * frames_per_crawl_line};  // no text at all
    // A line comes into view a line's time after it is read, and stays for a few more.
    return {(first + 1) * frames_per_crawl_line, (last + 2) * frames_per_crawl_line};
}

// The screen `m` shows as shot_height rows of RGB at (left, top) of the
// sheet: each row a blend of the two rows of the 320x200 picture nearest
// its middle, as a 4:3 screen shows them.
void put_shot(const machine::Machine& m, std::vector<uint8_t>& sheet, int left, int top) {
    const host::Dac dac = host::dac_of(m);
    const uint8_t* screen = m.screen().data();
    for (int y = 0; y < shot_height; ++y) {
        double at = std::clamp((y + 0.5) * screen_height / shot_height - 0.5, 0.0, double(screen_height - 1));
        int upper = int(at);
        int lower = std::min(upper + 1, screen_height - 1);
        double share = at - upper;
        uint8_t* out = &sheet[(size_t(top + y) * sheet_columns * screen_width + size_t(left)) * 3];
        for (int x = 0; x < screen_width; ++x)
            for (int c = 0; c < 3; ++c) {
                double a = host::dac_to_8bit(dac[screen[upper * screen_width + x]][size_t(c)]);
                double b = host::dac_to_8bit(dac[screen[lower * screen_width + x]][size_t(c)]);
                *out++ = uint8_t(a + (b - a) * share + 0.5);
            }
    }
}

// The show run on a software PC without a card, its screen put into the
// sheet at each of the chosen frames.
bool write_contact_sheet(const OutputFolder& out, const OutputFolder* web, std::string& error) {
    host::AssetSet assets;
    if (!host::read_asset_folder(out.path() + "/assets", assets, error)) return false;
    const SheetFrames frames = text_on_screen(assets[size_t(AssetId::crawl_text)]);
    const unsigned shots = sheet_columns * sheet_rows;

    // The shared run set-up gives the show a private DOS directory for its
    // scratch tune; what the show prints is not the kit's to print.
    host::ShowOptions options;
    options.card = machine::CardConfig{machine::CardType::none};
    options.asset_block = host::asset_block_of(assets);
    host::Show show(options);
    machine::Machine& m = show.machine();
    m.set_console_sink([](u8) {});
    const int width = sheet_columns * screen_width, height = sheet_rows * shot_height;
    std::vector<uint8_t> sheet(size_t(width * height) * 3);
    unsigned taken = 0;
    m.keyboard().set_read_hook([&](unsigned frame) {
        if (host::StopSignals::requested()) return m.key(keyboard_controller::esc_make_code);
        if (taken == shots || frame != frames.first + taken * (frames.last - frames.first) / (shots - 1)) return;
        put_shot(m, sheet, int(taken % sheet_columns) * screen_width, int(taken / sheet_columns) * shot_height);
        if (++taken == shots) m.key(keyboard_controller::esc_make_code);
    });
    show.run();
    return through_scratch(out, "preview.png", [&](const std::string& path, std::string& failure) {
        return host::write_rgb_png(path, sheet.data(), width, height, failure);
    }, error, web);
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

bool write_preview(const OutputFolder& out, const std::string& program, bool web, std::string& error) {
    OutputFolder web_folder;
    if (web && !web_folder.open_subfolder(out, "web", error)) return false;
    return write_contact_sheet(out, web ? &web_folder : nullptr, error) && !host::StopSignals::requested() &&
           write_video(out, program, error);
}

}  // namespace kit
