// Reading back what a program wrote, for the tests that look at its files.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The bytes from the first one that is not the card's silence (80h) on.
inline std::vector<uint8_t> without_leading_silence(std::vector<uint8_t> v) {
    v.erase(v.begin(), std::find_if(v.begin(), v.end(), [](uint8_t b) { return b != 0x80; }));
    return v;
}

}  // namespace test
