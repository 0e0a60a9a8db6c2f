// A directory's whole state as text, to compare before and after a run:
// every entry below it with its kind, a link's target and a file's bytes.
#pragma once
#include <filesystem>
#include <string>

#include "tests/support/files.h"

inline std::string directory_listing(const std::filesystem::path& dir) {
    std::string out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        out += e.path().lexically_relative(dir).string();
        if (e.is_symlink()) {
            out += " -> " + std::filesystem::read_symlink(e.path()).string();
        } else if (e.is_fifo()) {
            out += " (FIFO)";
        } else if (e.is_regular_file()) {
            out += ": " + test::read_text(e.path());
        }
        out += "\n";
    }
    return out;
}
