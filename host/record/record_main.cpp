// vumintro-record: the show headless on a virtual clock, so that a run is
// repeatable to the byte. Writes the frames it presented (PNG, video) and
// the sound the card played (WAV); the exit status is the program's return
// code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/common/module_check.h"
#include "host/common/options.h"
#include "host/common/output_file.h"
#include "host/common/private_directory.h"
#include "host/common/show.h"
#include "host/common/show_options.h"
#include "host/common/stop_signals.h"
#include "host/record/outputs.h"
#include "pc/ports.h"

namespace {

// 23 hours of the show: its sound, at most 45454 bytes a second, still fits
// in a WAV file.
constexpr unsigned max_frames = 6000000;
static_assert(uint64_t(max_frames) * 45454 / 70 < host::max_wav_data_bytes);
constexpr char standard_output[] = "-";

struct RecordOptions {
    host::ShowOptions show;
    unsigned frames = 350;
    std::string png_dir;
    unsigned every = 1;
    std::string video;
    bool lossless = false;
    std::string wav;
    std::string trace_ports;
};

// The options store into `o`, which must outlive the parse.
host::CommandLine command_line(RecordOptions& o) {
    host::CommandLine line{
        "vumintro-record",
        "[OPTIONS] [--] [DOS COMMAND TAIL WORDS...]",
        "Runs the show headless on a virtual clock, exactly repeatable, and writes the frames it\n"
        "showed and the sound the card played. Any command tail word switches the music off.",
        {
            host::whole_option("--frames", "N", "frames to run before Esc is pressed (default 350)", o.frames, 1,
                               max_frames),
            host::text_option("--png-dir", "DIR", "write frames as indexed PNGs into DIR (made if missing)",
                              o.png_dir),
            host::whole_option("--every", "K", "with --png-dir, every K-th frame and the last (default 1)",
                               o.every, 1, max_frames),
            host::text_option("--video", "FILE",
                              "write the frames and the sound as an MP4 (GIF for a .gif name) through ffmpeg", o.video),
            host::switch_option("--lossless",
                                "with --video: every frame and pixel exactly (320x200 RGB, lossless MP4 and sound)",
                                o.lossless),
            host::text_option("--wav", "FILE", "write the sound the card played as a WAV file (- for standard output)",
                              o.wav),
            host::text_option("--trace-ports", "FILE",
                              "write every port access of the run as text (- for standard output)", o.trace_ports),
        },
        {"vumintro-record --frames 700 --png-dir out/frames --every 70 --wav out/tune.wav",
         "vumintro-record --card sb2 --video out/intro.mp4"},
        host::Words::command_tail,
    };
    for (host::Option& option : host::show_options(o.show)) line.options.push_back(std::move(option));
    return line;
}

RecordOptions parse_options(int argc, char** argv) {
    RecordOptions o;
    const host::CommandLine line = command_line(o);
    o.show.command_tail = host::command_tail_of(host::parse_command_line(line, argc, argv));
    const std::string tune = host::check_block_tune(o.show.asset_block);
    if (!tune.empty()) host::command_line_error(line, "--assets: " + tune);
    if (o.every != 1 && o.png_dir.empty()) host::command_line_error(line, "--every needs --png-dir");
    if (o.lossless && (o.video.empty() || host::is_gif_name(o.video)))
        host::command_line_error(line, "--lossless needs --video with an MP4");
    const std::pair<const char*, const std::string*> files[] = {
        {"--video", &o.video}, {"--wav", &o.wav}, {"--trace-ports", &o.trace_ports}};
    // Outputs are compared by the files they name, not by their spelling.
    for (size_t a = 0; a < std::size(files); ++a) {
        if (files[a].second->empty()) continue;
        if (host::names_a_frame_in(*files[a].second, o.png_dir))
            host::command_line_error(line, std::string(files[a].first) + " names one of --png-dir's frames");
        for (size_t b = a + 1; b < std::size(files); ++b) {
            if (files[b].second->empty()) continue;
            if (*files[a].second == standard_output && *files[b].second == standard_output)
                host::command_line_error(line, "only one output can be standard output");
            const std::string identity = host::output_identity(*files[a].second);
            if (!identity.empty() && identity == host::output_identity(*files[b].second))
                host::command_line_error(line, std::string(files[a].first) + " and " + files[b].first + " name one file");
        }
    }
    // Standard output may carry an output; then the program's texts move.
    for (const auto& file : files)
        if (*file.second == standard_output) o.show.console = stderr;
    return o;
}

[[noreturn]] void fail(const std::string& message, int status) {
    std::fprintf(stderr, "vumintro-record: %s\n", message.c_str());
    std::exit(status);
}

host::record::OutputPaths output_paths(const RecordOptions& o) {
    return {o.png_dir, o.every, o.frames, o.video,
            o.lossless ? host::VideoFidelity::exact : host::VideoFidelity::shared, o.wav, o.trace_ports};
}

}  // namespace

int main(int argc, char** argv) {
    RecordOptions o = parse_options(argc, argv);
    host::StopSignals stop;
    host::record::Outputs outputs;
    std::string error;
    std::unique_ptr<host::PrivateDirectory> work_dir;  // the video's own files
    try {
        work_dir = std::make_unique<host::PrivateDirectory>();
    } catch (const std::runtime_error& e) {
        fail(e.what(), 1);
    }
    if (!outputs.open(output_paths(o), work_dir->path(), error)) fail(error, 2);
    o.show.port_trace = outputs.trace();

    host::Show show(o.show);
    machine::Machine& m = show.machine();
    if (machine::SoundBlaster* card = show.card()) {
        card->set_sink([&outputs, &error, card](const u8* bytes, size_t n) {
            if (error.empty()) outputs.add_sound(bytes, n, card->format(), error);
        });
    }

    // A failed output or a stop signal presses Esc: the program ends as it
    // always does, and what it wrote goes.
    const bool progress = isatty(STDERR_FILENO);
    bool esc_pressed = false;
    auto press_esc = [&] {  // seen by this very read
        m.key(keyboard_controller::esc_make_code);
        esc_pressed = true;
    };
    m.keyboard().set_read_hook([&](unsigned frame) {
        if (esc_pressed) return;
        if (!error.empty() || stop.requested()) return press_esc();
        outputs.add_frame(m, frame, error);
        if (progress) std::fprintf(stderr, "\rframe %u / %u", frame, o.frames);
        if (frame == o.frames) press_esc();
    });

    const int code = show.run();
    if (progress) std::fputs("\r\033[K", stderr);
    if (show.card()) show.card()->catch_up();
    if (!stop.requested() && !error.empty()) {
        outputs.discard();
        fail(error + "; the run was stopped and nothing was written", 1);
    }
    // A show that did not start (its line is out) made no recording.
    if (!stop.requested() && !show.started()) {
        outputs.discard();
        return 1;
    }
    // A stop during the run, or while the video is being finished, ends
    // the program by its signal; one after the outputs are whole is too
    // late to matter.
    const bool finished = !stop.requested() && outputs.finish(m.now(), error);
    if (!finished && stop.requested()) {
        outputs.discard();
        std::fprintf(stderr, "vumintro-record: stopped by %s; nothing was written\n", stop.signal_name());
        host::StopSignals::end_by_signal();
    }
    if (!finished) fail(error, 1);
    return code;
}
