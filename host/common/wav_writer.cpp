#include "host/common/wav_writer.h"

#include <array>

namespace host {
namespace {

constexpr size_t header_size = 44;
using Header = std::array<uint8_t, header_size>;

void put_u32(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_u16(uint8_t* out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}
void put_tag(uint8_t* out, const char* tag) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(tag[i]);
}

Header wav_header(WavFormat format, uint32_t data_size) {
    Header h{};
    put_tag(&h[0], "RIFF");
    put_u32(&h[4], 36 + data_size + (data_size & 1));
    put_tag(&h[8], "WAVE");
    put_tag(&h[12], "fmt ");
    put_u32(&h[16], 16);
    put_u16(&h[20], 1);  // PCM
    put_u16(&h[22], format.channels);
    put_u32(&h[24], format.frame_rate);
    put_u32(&h[28], format.frame_rate * format.channels);  // one byte per sample
    put_u16(&h[32], format.channels);                      // block align
    put_u16(&h[34], 8);
    put_tag(&h[36], "data");
    put_u32(&h[40], data_size);
    return h;
}

}  // namespace

bool WavWriter::open(const std::string& path, WavFormat format, uint64_t data_bytes, bool rewindable,
                     std::string& error) {
    if (data_bytes > max_wav_data_bytes) {
        error = "cannot write " + path + ": more sound than a WAV file can hold";
        return false;
    }
    format_ = format;
    header_bytes_ = data_bytes;
    written_ = 0;
    if (!file_.open(path, error)) return false;
    if (rewindable && !file_.seekable()) {
        error = "cannot write " + path + ": the WAV's header is written last, so it must be a file, not a pipe";
        file_.discard();
        return false;
    }
    // Flushed at once, so that a full disk shows before the run.
    const Header header = wav_header(format, uint32_t(data_bytes));
    if (!file_.write(header.data(), header.size(), error) || !file_.flush(error)) {
        file_.discard();
        return false;
    }
    return true;
}

bool WavWriter::write(const uint8_t* bytes, size_t count, std::string& error) {
    if (written_ + count > max_wav_data_bytes) {
        error = "cannot write " + file_.path() + ": more sound than a WAV file can hold";
        return false;
    }
    written_ += count;
    return file_.write(bytes, count, error);
}

bool WavWriter::finish(WavFormat format, std::string& error) {
    const uint8_t pad = 0;  // RIFF chunks have even lengths
    if ((written_ & 1) && !file_.write(&pad, 1, error)) return false;
    if (written_ != header_bytes_ || format.frame_rate != format_.frame_rate ||
        format.channels != format_.channels) {
        const Header header = wav_header(format, uint32_t(written_));
        if (!file_.rewrite(0, header.data(), header.size(), error)) return false;
    }
    return file_.commit(error);
}

}  // namespace host
