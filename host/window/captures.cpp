#include "host/window/captures.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "host/common/frame_image.h"
#include "host/common/png_writer.h"
#include "host/window/numbered_file.h"

namespace host {
namespace {

// Takes the next free vumintro-NNNN name: the empty file holds the name
// until the writer, which stages beside it, renames the whole file over it.
std::string reserve_name(const std::string& directory, const std::string& extension, std::string& error) {
    std::string path;
    const int fd = create_numbered_file(directory, extension, path, error);
    if (fd < 0) return "";
    close(fd);
    return path;
}

}  // namespace

std::string save_screenshot(const std::string& directory, const machine::Machine& m, std::string& error) {
    const std::string path = reserve_name(directory, "png", error);
    if (path.empty()) return "";
    if (write_indexed_png(path, m.screen().data(), 320, 200, dac_of(m), error)) return path;
    std::remove(path.c_str());
    return "";
}

bool VideoCapture::start(const std::string& directory, std::string& error) {
    if (find_on_path("ffmpeg").empty()) {
        error = "a video needs ffmpeg, which is not installed (apt-get install ffmpeg)";
        return false;
    }
    const std::string path = reserve_name(directory, "mp4", error);
    if (path.empty()) return false;
    try {
        work_dir_ = std::make_unique<PrivateDirectory>();
    } catch (const std::runtime_error& e) {
        error = e.what();
        std::remove(path.c_str());
        return false;
    }
    format_ = {};
    if (!sound_.open(work_dir_->path() + "/sound.wav", {}, 0, true, error) ||
        !encoder_.start(path, vga_frames_per_second, work_dir_->path(), error)) {
        sound_.discard();
        work_dir_.reset();
        std::remove(path.c_str());
        return false;
    }
    path_ = path;
    return true;
}

bool VideoCapture::add_frame(const machine::Machine& m, std::string& error) {
    return encoder_.add_frame(m, error);
}

bool VideoCapture::add_sound(const uint8_t* bytes, size_t n, machine::PlaybackFormat format, std::string& error) {
    format_ = format;
    return sound_.write(bytes, n, error);
}

std::string VideoCapture::stop(std::string& error) {
    std::string path = path_;
    const bool has_sound = format_.bytes_per_second != 0;
    bool ok = !has_sound || sound_.finish(wav_format_of(format_), error);
    ok = ok && encoder_.finish(has_sound ? sound_.path() : "", error);
    if (!ok) {
        abort();
        return "";
    }
    sound_.discard();
    work_dir_.reset();
    path_.clear();
    return path;
}

void VideoCapture::abort() {
    encoder_.abort();
    sound_.discard();
    work_dir_.reset();
    if (!path_.empty()) std::remove(path_.c_str());
    path_.clear();
}

}  // namespace host
