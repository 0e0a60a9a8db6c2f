// A fresh directory under the temporary folder with a unique name, removed
// with everything in it when the object goes: tests running side by side
// (or two suites at once) never share one.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const char* prefix = "vumintro") : path_(make(prefix)) {}
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    static std::filesystem::path make(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) abort();
        return std::filesystem::path(pattern);
    }

    std::filesystem::path path_;
};
