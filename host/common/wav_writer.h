// 8-bit unsigned PCM WAV files, as the card plays its bytes, written as the
// sound comes so that a run of any length needs the same memory.
#pragma once
#include <cstdint>
#include <string>

#include "host/common/output_file.h"
#include "machine/sound_blaster.h"

namespace host {

struct WavFormat {
    uint32_t frame_rate = 22222;  // frames a second
    uint16_t channels = 1;        // interleaved, one byte each
};

// The WAV format of the bytes a card plays in `format`.
inline WavFormat wav_format_of(machine::PlaybackFormat format) {
    const uint16_t channels = format.stereo ? 2 : 1;
    return {format.bytes_per_second / channels, channels};
}

// The most sound bytes a WAV can hold: its sizes are 32-bit.
constexpr uint64_t max_wav_data_bytes = 0xFFFFFFFFull - 36 - 1;

class WavWriter {
public:
    // Opens `path` (see OutputFile) and writes the header for `format` and
    // `data_bytes` bytes of sound. With `rewindable`, refuses an output
    // whose header cannot be put right later (a pipe, standard output).
    bool open(const std::string& path, WavFormat format, uint64_t data_bytes, bool rewindable,
              std::string& error);
    // Appends sound; refuses to pass what a WAV can hold.
    bool write(const uint8_t* bytes, size_t count, std::string& error);
    // Rewrites the header for `format` and the bytes written if either
    // differs from what it says, pads the data to an even length and
    // puts the file in place.
    bool finish(WavFormat format, std::string& error);
    // Removes what was written.
    void discard() { file_.discard(); }
    const std::string& path() const { return file_.path(); }
    const std::string& staging_path() const { return file_.staging_path(); }

private:
    OutputFile file_;
    WavFormat format_;
    uint64_t header_bytes_ = 0;  // the data size the header gives
    uint64_t written_ = 0;
};

}  // namespace host
