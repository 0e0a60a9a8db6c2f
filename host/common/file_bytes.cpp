#include "host/common/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host {

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (bytes.size() > limit) {
            error = path + " is larger than " + std::to_string(limit) + " bytes";
            bytes.clear();
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace host
