// A whole file into memory, for the small inputs the host tools take, and
// whole buffers out to a file or a pipe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// More than any of the program's assets or its image can be: a larger
// input is refused before it fills the memory (a device such as /dev/zero
// never ends).
constexpr size_t small_file_limit = size_t(1) << 20;

// The bytes of the file at `path`, at most `limit` of them; false with
// `error` naming the file and the reason when it cannot be read or is larger.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                     size_t limit = small_file_limit);

// The first `count` bytes of the regular file at `path`, zeros past its
// end; all zeros when it is no regular file or cannot be read (never
// waiting on a FIFO).
std::vector<uint8_t> file_head(const std::string& path, size_t count);

// Writes all `count` bytes to `fd`, however many calls it takes (a pipe
// takes a part at a time); false with errno set when a write fails.
bool write_all(int fd, const void* bytes, size_t count);

}  // namespace host
