// Writing into the folder the user named, safe with what is already there:
// the folder and its subfolders are opened without following symbolic
// links, and each file is written under a temporary name beside its own
// and renamed over it only when complete, so a file is either whole or as
// it was, and a symbolic link in its place is replaced, never followed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens `path`, making it when it does not exist; false with `error`
    // when it cannot be had or is a symbolic link. Messages name the folder
    // `shown` when given (the place the files are meant for).
    bool open(const std::string& path, std::string& error, const std::string& shown = "");
    // Opens the subfolder `name` of `parent` in the same way.
    bool open_subfolder(const OutputFolder& parent, const std::string& name, std::string& error);
    // Writes `bytes` as the file `name` (no slashes) in this folder.
    bool write(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error) const;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    bool adopt(int parent_fd, const std::string& name, const std::string& path, const std::string& shown,
               std::string& error);
    int fd_ = -1;
    std::string path_;
    std::string shown_;  // the folder's name in messages
};

}  // namespace kit
