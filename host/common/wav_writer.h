// 8-bit unsigned PCM WAV files, as the card plays its bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Writes `bytes` as 8-bit unsigned PCM with `channels` interleaved channels
// at `frame_rate` frames a second. Returns false when the file cannot be written.
bool write_wav_u8(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t frame_rate,
                  uint16_t channels);

}  // namespace host
