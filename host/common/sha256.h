// SHA-256 of a byte string, as lowercase hex: the digests by which a page
// that cannot write files reports a frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

std::string sha256_hex(const uint8_t* bytes, size_t size);

}  // namespace host
