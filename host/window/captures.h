// What the window's capture keys make, in the directory the window was
// started in: a screenshot of the exact 320x200 frame (an indexed PNG, as
// the recorder writes frames) and a video of the frames and sound between
// two presses (through ffmpeg, as the recorder makes one).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/common/private_directory.h"
#include "host/common/video_encoder.h"
#include "host/common/wav_writer.h"
#include "machine/machine.h"
#include "machine/sound_blaster.h"

namespace host {

// Writes the screen as the next vumintro-NNNN.png in `directory`; the
// file's path, or "" with `error` set.
std::string save_screenshot(const std::string& directory, const machine::Machine& m, std::string& error);

class VideoCapture {
public:
    bool recording() const { return !path_.empty(); }
    // Starts the next vumintro-NNNN.mp4 in `directory`.
    bool start(const std::string& directory, std::string& error);
    // One shown frame; false with `error` once the video cannot go on.
    bool add_frame(const machine::Machine& m, std::string& error);
    // Bytes the card played, in its format.
    bool add_sound(const uint8_t* bytes, size_t n, machine::PlaybackFormat format, std::string& error);
    // Finishes the file (sound muxed in); its path, or "" with `error` set
    // and nothing left under the name.
    std::string stop(std::string& error);
    // Ends the recording and removes what it wrote.
    void abort();

private:
    std::string path_;
    std::unique_ptr<PrivateDirectory> work_dir_;  // the sound and ffmpeg's own files until the end
    VideoEncoder encoder_;
    WavWriter sound_;
    machine::PlaybackFormat format_{};
};

}  // namespace host
