// An output of a run that ends complete or absent. A regular file is
// written under a temporary name beside its final one and renamed into
// place once complete, so a run that fails or is stopped leaves the path
// as it found it (a file the user had there survives). "-" is standard
// output; a device or a pipe (/dev/null, a FIFO) is written directly.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// Whether the regular file `name` in the folder open as `dir_fd` (AT_FDCWD
// for a path) may be replaced as a shell replaces a file: writable by this
// user and not read-only for everyone (root too leaves those alone).
bool may_replace(int dir_fd, const std::string& name);

// What an output path names, whatever its spelling (./x.wav, $PWD/x.wav, a
// link to it): the file's device and inode when it exists, else the
// identity of its folder and its name there; "" for a character device
// (/dev/null), which takes any number of outputs. "-" is standard output.
std::string output_identity(const std::string& path);

// Whether `path` names the PNG of a frame that `png_dir` takes
// (frame-NNNNN.png in it).
bool names_a_frame_in(const std::string& path, const std::string& png_dir);

class OutputFile {
public:
    OutputFile() = default;
    // Discards what was written unless commit() succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path` for writing; on failure false and a one-line `error`
    // ("cannot write PATH: reason"). Nothing is written to the path itself
    // before commit().
    bool open(const std::string& path, std::string& error);
    bool is_open() const { return stream_ != nullptr; }
    const std::string& path() const { return path_; }
    // Where the bytes go until commit(): for a program that writes by name.
    const std::string& staging_path() const { return staging_.empty() ? path_ : staging_; }
    // True for a regular file, written under staging_path(); false for a
    // device, a pipe or standard output, written directly.
    bool staged() const { return !staging_.empty(); }
    // Whether bytes already written can be rewritten (not on a pipe).
    bool seekable() const;
    std::FILE* stream() { return stream_; }

    // Appends bytes; false with `error` set on the first failure.
    bool write(const void* bytes, size_t count, std::string& error);
    // Overwrites bytes already written; false on a pipe or standard output.
    bool rewrite(uint64_t offset, const void* bytes, size_t count, std::string& error);
    // Hands what is buffered to the file; false with `error` on failure.
    bool flush(std::string& error);
    // False with `error` once any write to stream() has failed.
    bool check(std::string& error);
    // Flushes, closes and puts the file in place, each step checked.
    bool commit(std::string& error);
    // Removes what was written (nothing of a device or standard output).
    void discard();

private:
    bool fail(const std::string& what, std::string& error);

    std::string path_;
    std::string staging_;  // empty when writing directly
    std::FILE* stream_ = nullptr;
    std::vector<char> buffer_;  // the stream's, until it is closed
    bool failed_ = false;
};

}  // namespace host
