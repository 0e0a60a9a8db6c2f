// The recorder's outputs: frames as PNGs, the video, the sound as a WAV and
// the port trace. Each is checked before the run starts, written as the run
// goes (nothing of the run is held in memory) and ends complete or absent.
#pragma once
#include <string>

#include "host/common/output_file.h"
#include "host/common/video_encoder.h"
#include "host/common/wav_writer.h"
#include "machine/machine.h"
#include "machine/sound_blaster.h"

namespace host::record {

struct OutputPaths {
    std::string png_dir;
    unsigned every = 1;
    unsigned last_frame = 0;  // also written whatever `every` says
    std::string video;
    VideoFidelity video_fidelity = VideoFidelity::shared;
    std::string wav;
    std::string trace_ports;
};

class Outputs {
public:
    // Opens every output asked for; false with a one-line `error` (and
    // nothing left behind) when one cannot be written. `work_dir` holds
    // the video's intermediate files.
    bool open(const OutputPaths& paths, const std::string& work_dir, std::string& error);
    // The stream for the machine's port trace, or nullptr.
    std::FILE* trace() { return trace_.is_open() ? trace_.stream() : nullptr; }

    // One presented frame, numbered from 1.
    bool add_frame(const machine::Machine& m, unsigned frame, std::string& error);
    // Bytes the card played in `format`.
    bool add_sound(const u8* bytes, size_t count, machine::PlaybackFormat format, std::string& error);
    // Completes every output; a run whose card played nothing gets
    // `duration` of silence. Whatever cannot be completed is removed, and
    // a stop request while ffmpeg finishes the video fails it.
    bool finish(machine::Time duration, std::string& error);
    // Removes everything written so far.
    void discard();

private:
    bool open_png_dir(std::string& error);
    void remove_pngs();

    OutputPaths paths_;
    bool made_png_dir_ = false;
    unsigned pngs_through_ = 0;  // frames 1..this may have PNGs of this run
    VideoEncoder video_;
    bool video_open_ = false;
    WavWriter wav_;
    bool wav_open_ = false;
    std::string wav_for_video_;  // the WAV muxed into the video
    machine::PlaybackFormat format_;
    OutputFile trace_;
};

}  // namespace host::record
