// A fresh temporary directory for one test's software PC: its DOS files
// live there, and it is removed with everything in it when the test ends.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "machine/machine.h"

class ScratchDirectory {
public:
    explicit ScratchDirectory(const char* prefix = "vumintro") : path_(make(prefix)) {}
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // A machine whose working directory is this one.
    machine::MachineConfig config(unsigned memory_kb = 640) const {
        machine::MachineConfig c;
        c.memory_kb = memory_kb;
        c.working_directory = path_.string();
        return c;
    }

private:
    static std::filesystem::path make(const char* prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        return std::filesystem::path(mkdtemp(pattern.data()));
    }

    std::filesystem::path path_;
};
