#include "host/record/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/common/frame_image.h"
#include "host/common/png_writer.h"

namespace host::record {
namespace {

constexpr machine::PlaybackFormat silence_format{22222, false};
constexpr u8 silence = 0x80;

std::string png_name(const std::string& dir, unsigned frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05u.png", frame);
    return dir + name;
}

}  // namespace

bool Outputs::open(const OutputPaths& paths, const std::string& work_dir, std::string& error) {
    paths_ = paths;
    // The video muxes in the WAV: the user's, or one of its own in the
    // work directory.
    if (paths.wav.empty() && !paths.video.empty()) wav_for_video_ = work_dir + "/sound.wav";
    const std::string& wav_path = paths.wav.empty() ? wav_for_video_ : paths.wav;
    bool ok = paths.png_dir.empty() || open_png_dir(error);
    if (ok && !paths.trace_ports.empty()) ok = trace_.open(paths.trace_ports, error);
    if (ok && !wav_path.empty()) ok = wav_open_ = wav_.open(wav_path, wav_format_of(silence_format), 0, true, error);
    if (ok && !paths.video.empty())
        ok = video_open_ = video_.start(paths.video, vga_frames_per_second, work_dir, error, paths.video_fidelity);
    if (!ok) discard();
    return ok;
}

bool Outputs::open_png_dir(std::string& error) {
    const std::string& dir = paths_.png_dir;
    made_png_dir_ = mkdir(dir.c_str(), 0777) == 0;
    if (!made_png_dir_ && errno != EEXIST) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        error = "cannot write into " + dir + ": " + std::strerror(ENOTDIR);
        return false;
    }
    // A file made and removed again: the one test that holds for root, on
    // a read-only disk and in the kernel's own folders alike.
    OutputFile probe;
    const std::string name = png_name(dir, 1);
    if (probe.open(name, error)) return true;
    error = "cannot write into " + dir + error.substr(std::string("cannot write ").size() + name.size());
    return false;
}

bool Outputs::add_frame(const machine::Machine& m, unsigned frame, std::string& error) {
    if (!paths_.png_dir.empty() && (frame % paths_.every == 0 || frame == paths_.last_frame)) {
        pngs_through_ = frame;
        if (!write_indexed_png(png_name(paths_.png_dir, frame), m.screen().data(), 320, 200, dac_of(m), error))
            return false;
    }
    if (video_open_ && !video_.add_frame(m, error)) return false;
    return !trace_.is_open() || trace_.check(error);
}

bool Outputs::add_sound(const u8* bytes, size_t count, machine::PlaybackFormat format, std::string& error) {
    format_ = format;
    return !wav_open_ || wav_.write(bytes, count, error);
}

bool Outputs::finish(machine::Time duration, std::string& error) {
    // The run is over, so the frames are complete: they stay whatever follows.
    pngs_through_ = 0;
    made_png_dir_ = false;
    bool ok = !trace_.is_open() || trace_.commit(error);
    if (ok && wav_open_ && format_.bytes_per_second == 0) {
        // Nothing played (no card, or music off): the run's length in silence.
        const std::vector<u8> quiet(4096, silence);
        format_ = silence_format;
        for (uint64_t left = duration * silence_format.bytes_per_second / machine::second; ok && left != 0;) {
            const size_t n = left < quiet.size() ? size_t(left) : quiet.size();
            ok = wav_.write(quiet.data(), n, error);
            left -= n;
        }
    }
    if (ok && wav_open_) ok = wav_.finish(wav_format_of(format_), error);
    if (ok && video_open_) ok = video_.finish(wav_for_video_.empty() ? paths_.wav : wav_for_video_, error,
                                             VideoEncoder::OnStop::abandon);
    if (!wav_for_video_.empty()) unlink(wav_for_video_.c_str());
    if (!ok) discard();
    return ok;
}

void Outputs::discard() {
    trace_.discard();
    wav_.discard();
    video_.abort();
    if (!wav_for_video_.empty()) unlink(wav_for_video_.c_str());
    remove_pngs();
}

void Outputs::remove_pngs() {
    if (paths_.png_dir.empty()) return;
    for (unsigned frame = 1; frame <= pngs_through_; ++frame)
        if (frame % paths_.every == 0 || frame == paths_.last_frame) unlink(png_name(paths_.png_dir, frame).c_str());
    pngs_through_ = 0;
    if (made_png_dir_) rmdir(paths_.png_dir.c_str());
    made_png_dir_ = false;
}

}  // namespace host::record
