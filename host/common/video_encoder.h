// A video of a run through ffmpeg: RGB frames go down a pipe to an ffmpeg
// child started without a shell, so no file name is ever parsed as a command.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The absolute path of an executable found on PATH, or "" when there is none.
std::string find_on_path(const std::string& program);

class VideoEncoder {
public:
    ~VideoEncoder();

    // Starts ffmpeg writing `path` (MP4, or GIF when the name ends in .gif)
    // from 320x200 frames at `frames_per_second`, scaled to 4:3.
    // When `audio_path` is not empty it is muxed in when the video is finished.
    bool start(const std::string& path, double frames_per_second, std::string& error);
    // One frame: 320*200 RGB triples.
    bool add_frame(const std::vector<uint8_t>& rgb);
    // Closes the pipe and waits for ffmpeg; then muxes `audio_wav` in if given.
    bool finish(const std::string& audio_wav, std::string& error);

private:
    bool run_and_wait(const std::vector<std::string>& arguments, std::string& error);

    std::string ffmpeg_;
    std::string path_;
    std::string silent_path_;
    int pipe_fd_ = -1;
    int child_ = -1;
};

}  // namespace host
