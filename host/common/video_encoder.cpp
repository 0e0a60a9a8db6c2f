#include "host/common/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace host {
namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// fork + execv with an argument vector; returns the child's pid, or -1.
int spawn(const std::vector<std::string>& arguments, int stdin_fd) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (stdin_fd >= 0) dup2(stdin_fd, STDIN_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
}

bool wait_for(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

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

VideoEncoder::~VideoEncoder() {
    if (pipe_fd_ >= 0) close(pipe_fd_);
    if (child_ > 0) wait_for(child_);
}

bool VideoEncoder::start(const std::string& path, double frames_per_second, std::string& error) {
    ffmpeg_ = find_on_path("ffmpeg");
    if (ffmpeg_.empty()) {
        error = "--video needs ffmpeg, which is not installed (apt-get install ffmpeg)";
        return false;
    }
    path_ = path;
    const bool gif = ends_with(path, ".gif");
    // The picture is encoded first; audio, if any, is muxed in afterwards.
    silent_path_ = gif ? path : path + ".video-only.mp4";
    std::vector<std::string> args = {ffmpeg_, "-loglevel", "error", "-y", "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-s", "320x200", "-r",
                                     std::to_string(frames_per_second), "-i", "-"};
    if (gif) {
        args.insert(args.end(), {"-vf", "scale=640:480:flags=neighbor,split[a][b];[a]palettegen[p];[b][p]paletteuse"});
    } else {
        args.insert(args.end(), {"-vf", "scale=640:480:flags=neighbor", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-crf", "18"});
    }
    args.push_back(silent_path_);
    // Close-on-exec, so ffmpeg does not hold the pipe's write end itself
    // and sees the end of the frames when this process closes it.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot create a pipe to ffmpeg";
        return false;
    }
    child_ = spawn(args, fds[0]);
    close(fds[0]);
    pipe_fd_ = fds[1];
    if (child_ < 0) {
        error = "cannot start ffmpeg";
        return false;
    }
    signal(SIGPIPE, SIG_IGN);
    return true;
}

bool VideoEncoder::add_frame(const std::vector<uint8_t>& rgb) {
    size_t done = 0;
    while (done < rgb.size()) {
        ssize_t n = write(pipe_fd_, rgb.data() + done, rgb.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool VideoEncoder::run_and_wait(const std::vector<std::string>& arguments, std::string& error) {
    int pid = spawn(arguments, -1);
    if (pid < 0 || !wait_for(pid)) {
        error = "ffmpeg failed writing " + path_;
        return false;
    }
    return true;
}

bool VideoEncoder::finish(const std::string& audio_wav, std::string& error) {
    close(pipe_fd_);
    pipe_fd_ = -1;
    bool ok = wait_for(child_);
    child_ = -1;
    if (!ok) {
        error = "ffmpeg failed writing " + silent_path_;
        return false;
    }
    if (silent_path_ == path_) return true;
    std::vector<std::string> args = {ffmpeg_, "-loglevel", "error", "-y", "-i", silent_path_};
    if (!audio_wav.empty()) args.insert(args.end(), {"-i", audio_wav, "-c:a", "aac", "-ar", "44100", "-b:a", "160k"});
    args.insert(args.end(), {"-c:v", "copy", "-shortest", path_});
    ok = run_and_wait(args, error);
    std::remove(silent_path_.c_str());
    return ok;
}

}  // namespace host
