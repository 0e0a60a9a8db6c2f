#include "host/common/wav_writer.h"

#include <cstdio>
#include <memory>

namespace host {
namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool write_wav_u8(const std::string& path, const std::vector<uint8_t>& bytes, uint32_t frame_rate,
                  uint16_t channels) {
    const uint32_t data_size = static_cast<uint32_t>(bytes.size());
    std::vector<uint8_t> header;
    put_tag(header, "RIFF");
    put_u32(header, 36 + data_size + (data_size & 1));
    put_tag(header, "WAVE");
    put_tag(header, "fmt ");
    put_u32(header, 16);
    put_u16(header, 1);  // PCM
    put_u16(header, channels);
    put_u32(header, frame_rate);
    put_u32(header, frame_rate * channels);  // one byte per sample
    put_u16(header, channels);               // block align
    put_u16(header, 8);
    put_tag(header, "data");
    put_u32(header, data_size);

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size() &&
              std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (data_size & 1) ok = ok && std::fputc(0, file.get()) != EOF;  // RIFF pad byte
    return ok;
}

}  // namespace host
