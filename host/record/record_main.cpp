// vumintro-record: the show headless on a virtual clock, so that a run is
// repeatable to the byte. Writes the frames it presented (PNG, video) and
// the sound the card played (WAV); the exit status is the program's return
// code.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/common/options.h"
#include "host/common/png_writer.h"
#include "host/common/show.h"
#include "host/common/show_options.h"
#include "host/common/video_encoder.h"
#include "host/common/wav_writer.h"

namespace {

constexpr unsigned max_frames = 10000000;  // 40 hours of the show

struct RecordOptions {
    host::ShowOptions show;
    unsigned frames = 350;
    std::string png_dir;
    unsigned every = 1;
    std::string video;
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
            host::text_option("--video", "FILE", "write the frames and the sound as a video through ffmpeg",
                              o.video),
            host::text_option("--wav", "FILE", "write the sound the card played as a WAV file", o.wav),
            host::text_option("--trace-ports", "FILE", "write every port access of the run as text",
                              o.trace_ports),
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
    if (o.every != 1 && o.png_dir.empty()) host::command_line_error(line, "--every needs --png-dir");
    return o;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "vumintro-record: %s\n", message.c_str());
    std::exit(2);
}

void make_directory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot create " + dir + ": " + std::strerror(errno));
}

host::Dac dac_of(const machine::Machine& m) {
    host::Dac dac{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) dac[i][c] = m.vga().dac(i, c);
    return dac;
}

std::vector<uint8_t> rgb_of(const machine::Machine& m) {
    host::Dac dac = dac_of(m);
    std::vector<uint8_t> rgb;
    rgb.reserve(64000 * 3);
    for (u8 index : m.screen())
        for (int c = 0; c < 3; ++c) rgb.push_back(host::dac_to_8bit(dac[index][c]));
    return rgb;
}

// What the card played, or silence for the length of the run when it
// played nothing (no card, or music switched off).
struct Recording {
    std::vector<uint8_t> bytes;
    machine::PlaybackFormat format;
};

bool write_recording(const std::string& path, Recording recording, machine::Time duration) {
    if (recording.format.bytes_per_second == 0) {
        recording.format = {22222, false};
        recording.bytes.assign(duration * 22222 / machine::second, 0x80);
    }
    uint16_t channels = recording.format.stereo ? 2 : 1;
    return host::write_wav_u8(path, recording.bytes, recording.format.bytes_per_second / channels, channels);
}

}  // namespace

int main(int argc, char** argv) {
    RecordOptions o = parse_options(argc, argv);
    std::FILE* trace = nullptr;
    if (!o.trace_ports.empty()) {
        trace = std::fopen(o.trace_ports.c_str(), "w");
        if (!trace) fail("cannot write " + o.trace_ports);
        o.show.port_trace = trace;
    }
    if (!o.png_dir.empty()) make_directory(o.png_dir);

    host::Show show(o.show);
    machine::Machine& m = show.machine();
    host::VideoEncoder video;
    std::string error;
    if (!o.video.empty() && !video.start(o.video, 70.086, error)) fail(error);

    Recording recording;
    if (machine::SoundBlaster* card = show.card()) {
        card->set_sink([&recording, card](const u8* bytes, size_t n) {
            recording.format = card->format();
            recording.bytes.insert(recording.bytes.end(), bytes, bytes + n);
        });
    }

    const bool progress = isatty(STDERR_FILENO);
    bool failed = false;
    m.keyboard().set_read_hook([&](unsigned frame) {
        if (frame > o.frames) return;
        const bool last = frame == o.frames;
        if (!o.png_dir.empty() && (frame % o.every == 0 || last)) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%05u.png", frame);
            if (!host::write_indexed_png(o.png_dir + name, m.screen().data(), 320, 200, dac_of(m), error)) {
                std::fprintf(stderr, "vumintro-record: %s\n", error.c_str());
                failed = true;
            }
        }
        if (!o.video.empty() && !video.add_frame(rgb_of(m))) failed = true;
        if (progress) std::fprintf(stderr, "\rframe %u / %u", frame, o.frames);
        if (last) m.key(0x01);  // Esc make code, seen by this very read
    });

    int code = show.run();
    if (progress) std::fputs("\r\033[K", stderr);
    if (show.card()) show.card()->catch_up();
    if (trace) std::fclose(trace);

    std::string wav_path = o.wav;
    if (wav_path.empty() && !o.video.empty()) wav_path = o.video + ".audio.wav";
    if (!wav_path.empty() && !write_recording(wav_path, recording, m.now())) fail("cannot write " + wav_path);
    if (!o.video.empty()) {
        if (!video.finish(wav_path, error)) fail(error);
        if (o.wav.empty()) std::remove(wav_path.c_str());
    }
    if (failed) fail("some frames could not be written");
    return code;
}
