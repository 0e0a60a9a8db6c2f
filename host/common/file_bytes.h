// A whole file into memory, for the small inputs the host tools take.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The bytes of the file at `path`; false with `error` naming the file and
// the reason when it cannot be read.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace host
