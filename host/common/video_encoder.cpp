#include "host/common/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/common/frame_image.h"
#include "host/common/stop_signals.h"

namespace host {
namespace {

// fork + execv with an argument vector; returns the child's pid, or -1.
// The child gets a process group of its own: a Ctrl-C at the terminal is
// for this program, which then ends ffmpeg itself. ffmpeg's own messages
// go to `stderr_fd`, so that a failure can be told in one line.
int spawn(const std::vector<std::string>& arguments, int stdin_fd, int stderr_fd) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    if (stdin_fd >= 0) dup2(stdin_fd, STDIN_FILENO);
    if (stderr_fd >= 0) dup2(stderr_fd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
}

bool wait_for(int pid) {
    int status = 0;
    pid_t got;
    do got = waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    return got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The last line ffmpeg wrote to its log, or "".
std::string last_line_of(const std::string& path) {
    std::ifstream log(path);
    std::string line, last;
    while (std::getline(log, line))
        if (!line.empty()) last = line;
    return last;
}

// The show's picture is 256 colours of flat areas and sharp edges, and
// most of its bits are a thousand moving stars and the title's sparkle,
// which change every frame. These settings were chosen by measuring
// size, speed and SSIM over 20 s of it (tools/measure_video.py).
constexpr unsigned shared_frame_step = 2;  // 35 frames a second: half the bits, every delay a whole 2-3 cs in a GIF
// Nearest-neighbour 2 x 2.4: the pixels stay sharp, and at this size the
// halved colour planes still hold one sample per column of the picture.
constexpr char shared_scale[] = "scale=640:480:flags=neighbor";
// A rate cap holds 20 s of any intro under 4 MB with its sound; the
// constant-quality rate below it only applies to calm stretches.
const std::vector<std::string> shared_mp4_codec = {
    "-c:v", "libx264", "-preset", "superfast", "-crf", "23", "-maxrate", "1300k",
    "-bufsize", "2600k", "-g", "70", "-pix_fmt", "yuv420p"};
// 320x200 pixels shown at 4:3 are 5/6 as wide as high.
const std::vector<std::string> exact_mp4_codec = {"-vf", "setsar=5/6", "-c:v", "libx264rgb", "-qp", "0",
                                                  "-preset", "veryfast"};
// The frames hold at most 256 colours, so the palette holds them all and
// nothing needs dithering.
constexpr char gif_filter[] = "scale=640:480:flags=neighbor,split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=none";

}  // namespace

bool is_gif_name(const std::string& path) {
    const std::string suffix = ".gif";
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st{};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

VideoEncoder::~VideoEncoder() { abort(); }

bool VideoEncoder::start(const std::string& path, double frames_per_second, const std::string& work_dir,
                         std::string& error, VideoFidelity fidelity) {
    ffmpeg_ = find_on_path("ffmpeg");
    if (ffmpeg_.empty()) {
        error = "--video needs ffmpeg, which is not installed (apt-get install ffmpeg)";
        return false;
    }
    if (!output_.open(path, error)) return false;
    log_fd_ = ::open((work_dir + "/ffmpeg.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    log_path_ = work_dir + "/ffmpeg.log";
    gif_ = is_gif_name(path);
    exact_ = fidelity == VideoFidelity::exact && !gif_;
    frames_seen_ = 0;
    // ffmpeg writes a file; a device, a pipe or standard output gets a copy
    // of it once it is whole.
    video_path_ = output_.staged() ? output_.staging_path() : work_dir + (gif_ ? "/video.gif" : "/video.mp4");
    // The picture is encoded first; the sound, if any, is muxed in afterwards.
    picture_path_ = gif_ ? "" : work_dir + "/picture.mp4";
    const double rate = exact_ ? frames_per_second : frames_per_second / shared_frame_step;
    std::vector<std::string> args = {ffmpeg_, "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                     "-s", "320x200", "-r", std::to_string(rate), "-i", "-"};
    if (gif_) {
        args.insert(args.end(), {"-vf", gif_filter, "-f", "gif", video_path_});
    } else if (exact_) {
        args.insert(args.end(), exact_mp4_codec.begin(), exact_mp4_codec.end());
        args.insert(args.end(), {"-f", "mp4", picture_path_});
    } else {
        args.insert(args.end(), {"-vf", shared_scale});
        args.insert(args.end(), shared_mp4_codec.begin(), shared_mp4_codec.end());
        args.insert(args.end(), {"-f", "mp4", picture_path_});
    }
    // Close-on-exec, so ffmpeg does not hold the pipe's write end itself
    // and sees the end of the frames when this process closes it.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe to ffmpeg: ") + std::strerror(errno);
        return false;
    }
    // Room for a few frames, so that the two processes take turns less
    // often; a smaller pipe (the limit for users) only costs time.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    child_ = spawn(args, fds[0], log_fd_);
    close(fds[0]);
    pipe_fd_ = fds[1];
    if (child_ < 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);  // an ffmpeg that died is an error of the write
    return true;
}

std::string VideoEncoder::ffmpeg_failed(const std::string& what) const {
    const std::string said = last_line_of(log_path_);
    return "cannot write " + output_.path() + ": ffmpeg failed " + what + (said.empty() ? "" : " (" + said + ")");
}

bool VideoEncoder::add_frame(const machine::Machine& m, std::string& error) {
    if (!exact_ && frames_seen_++ % shared_frame_step != 0) return true;  // before the picture is made
    const std::vector<uint8_t> rgb = rgb_of(m);
    size_t done = 0;
    while (done < rgb.size()) {
        ssize_t n = write(pipe_fd_, rgb.data() + done, rgb.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            wait_for(child_);  // its last words are in the log once it has gone
            child_ = -1;
            error = ffmpeg_failed("taking the frames");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool VideoEncoder::wait_for_ffmpeg(int pid, bool& stopped) const {
    if (!abandon_on_stop_) return wait_for(pid);
    // Polled: the stop signals restart a blocking wait.
    constexpr timespec poll_interval{0, 10'000'000};
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (got < 0 && errno != EINTR) return false;
        if (StopSignals::requested()) {
            kill(pid, SIGTERM);
            wait_for(pid);
            stopped = true;
            return false;
        }
        nanosleep(&poll_interval, nullptr);
    }
}

bool VideoEncoder::wait_for_picture(std::string& error) {
    close(pipe_fd_);
    pipe_fd_ = -1;
    bool stopped = false;
    const bool ok = wait_for_ffmpeg(child_, stopped);
    child_ = -1;
    if (!ok) error = stopped ? "stopped" : ffmpeg_failed("encoding the picture");
    return ok;
}

bool VideoEncoder::add_sound(const std::string& audio_wav, std::string& error) {
    std::vector<std::string> args = {ffmpeg_, "-loglevel", "error", "-y", "-i", picture_path_};
    // The card's 8-bit sound at up to 22727 frames a second: AAC at 24 kHz
    // and 96 kbit/s loses nothing one hears of it; ALAC keeps every byte.
    if (!audio_wav.empty() && exact_) args.insert(args.end(), {"-i", audio_wav, "-c:a", "alac"});
    if (!audio_wav.empty() && !exact_)
        args.insert(args.end(), {"-i", audio_wav, "-c:a", "aac", "-ar", "24000", "-b:a", "96k"});
    // The index first, so that a browser starts playing before the end arrives.
    args.insert(args.end(), {"-c:v", "copy", "-shortest", "-movflags", "+faststart", "-f", "mp4", video_path_});
    const int pid = spawn(args, -1, log_fd_);
    bool stopped = false;
    const bool ok = pid > 0 && wait_for_ffmpeg(pid, stopped);
    std::remove(picture_path_.c_str());
    picture_path_.clear();
    if (!ok) error = stopped ? "stopped" : ffmpeg_failed("adding the sound");
    return ok;
}

bool VideoEncoder::copy_to_output(std::string& error) {
    std::ifstream video(video_path_, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    while (video) {
        video.read(chunk.data(), std::streamsize(chunk.size()));
        if (!output_.write(chunk.data(), size_t(video.gcount()), error)) return false;
    }
    if (video.bad()) {
        error = "cannot write " + output_.path() + ": the encoded video could not be read back";
        return false;
    }
    return true;
}

bool VideoEncoder::finish(const std::string& audio_wav, std::string& error, OnStop on_stop) {
    abandon_on_stop_ = on_stop == OnStop::abandon;
    if (!wait_for_picture(error)) return false;
    if (!gif_ && !add_sound(audio_wav, error)) return false;
    if (!output_.staged()) {
        if (!copy_to_output(error)) return false;
        std::remove(video_path_.c_str());
    }
    video_path_.clear();
    return output_.commit(error);
}

void VideoEncoder::abort() {
    if (pipe_fd_ >= 0) close(pipe_fd_);
    pipe_fd_ = -1;
    if (child_ > 0) {
        kill(child_, SIGTERM);
        wait_for(child_);
    }
    child_ = -1;
    if (!picture_path_.empty()) std::remove(picture_path_.c_str());
    picture_path_.clear();
    if (!output_.staged() && !video_path_.empty()) std::remove(video_path_.c_str());
    video_path_.clear();
    output_.discard();
    if (log_fd_ >= 0) {
        close(log_fd_);
        std::remove(log_path_.c_str());
    }
    log_fd_ = -1;
}

}  // namespace host
