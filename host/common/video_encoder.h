// A video of a run through ffmpeg: RGB frames go down a pipe to an ffmpeg
// child started without a shell, so no file name is ever parsed as a
// command. The video is complete or absent (see OutputFile); ffmpeg's
// intermediate files live in a directory the caller gives, not the user's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/output_file.h"
#include "machine/machine.h"

namespace host {

// Whether a video named `path` is a GIF (its name ends in .gif).
bool is_gif_name(const std::string& path);

// The absolute path of an executable found on PATH, or "" when there is none.
std::string find_on_path(const std::string& program);

// What a video is for: sharing (small, plays everywhere: H.264 at 640x480
// and 35 frames a second, every other frame) or every frame and every
// pixel exactly (lossless RGB H.264 at 320x200 and the show's 70 frames a
// second, shown at 4:3, with lossless sound).
enum class VideoFidelity { shared, exact };

class VideoEncoder {
public:
    // Stops ffmpeg and removes everything unless finish() succeeded.
    ~VideoEncoder();

    // Starts ffmpeg for `path` (MP4, or GIF when the name ends in .gif,
    // which is always for sharing) from 320x200 frames at
    // `frames_per_second`, shown at 4:3; the picture alone goes to
    // `work_dir` first. One-line `error` on failure.
    bool start(const std::string& path, double frames_per_second, const std::string& work_dir,
               std::string& error, VideoFidelity fidelity = VideoFidelity::shared);
    // The frame the VGA of `m` shows. A video for sharing keeps the first
    // of every two.
    bool add_frame(const machine::Machine& m, std::string& error);
    // What a stop request (StopSignals) does while ffmpeg finishes: wait
    // for the video, or give it up at once.
    enum class OnStop { finish, abandon };
    // Ends the picture, muxes `audio_wav` in if given and puts the video
    // in place; with OnStop::abandon a stop request ends ffmpeg and fails.
    bool finish(const std::string& audio_wav, std::string& error, OnStop on_stop = OnStop::finish);
    // Stops ffmpeg and removes what was written.
    void abort();

private:
    bool wait_for_picture(std::string& error);
    bool add_sound(const std::string& audio_wav, std::string& error);
    // Waits for ffmpeg; false when it failed or, with abandon_on_stop_, was stopped.
    bool wait_for_ffmpeg(int pid, bool& stopped) const;
    bool copy_to_output(std::string& error);
    // One line for `error`, with the last thing ffmpeg said.
    std::string ffmpeg_failed(const std::string& what) const;

    std::string ffmpeg_;
    OutputFile output_;
    bool gif_ = false;
    bool exact_ = false;
    unsigned frames_seen_ = 0;
    bool abandon_on_stop_ = false;
    std::string video_path_;    // what ffmpeg writes: the staged output, or a file of its own
    std::string picture_path_;  // the picture alone, before the sound is muxed in
    std::string log_path_;
    int log_fd_ = -1;
    int pipe_fd_ = -1;
    int child_ = -1;
};

}  // namespace host
