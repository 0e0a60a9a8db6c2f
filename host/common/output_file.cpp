#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace host {
namespace {

constexpr char standard_output_name[] = "-";

// The mode a file created by open(2) with 0666 would get.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a name stands for: a link to a file is written through, as
// fopen would, so the staging file sits beside the file itself.
std::string real_target(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// A fresh hidden file beside `target`, keeping its extension (a program
// writing by name may go by it); -1 with errno set on failure.
int create_staging_file(const std::string& target, std::string& staging) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(dir.size());
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::string pattern = dir + "." + name + ".partial-XXXXXX" + extension;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemps(buffer.data(), int(extension.size()), O_CLOEXEC);
    if (fd >= 0) staging = buffer.data();
    return fd;
}

// Outputs are streams of megabytes: written in 64 KB pieces, a file costs
// a sixteenth of the system calls that stdio's 4 KB pieces take. Set
// before the stream's first byte, as setvbuf must be.
constexpr size_t piece_bytes = size_t(1) << 16;
char standard_output_buffer[piece_bytes];  // standard output's for as long as it lives

std::string identity_of(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

// The folder part and the name of `path`, "." for a bare name.
std::pair<std::string, std::string> split_path(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A write of no bytes: a device that refuses every write (/dev/full)
// says so now, before the run, and nothing reaches one that takes them.
bool takes_writes(int fd) { return ::write(fd, "", 0) >= 0; }

}  // namespace

std::string output_identity(const std::string& path) {
    struct stat st {};
    if (path == standard_output_name) return fstat(STDOUT_FILENO, &st) == 0 && !S_ISCHR(st.st_mode) ? identity_of(st) : "";
    if (stat(path.c_str(), &st) == 0) return S_ISCHR(st.st_mode) ? "" : identity_of(st);
    const auto [folder, name] = split_path(path);
    const std::string folder_identity = folder == path ? folder : output_identity(folder);
    return (folder_identity.empty() ? folder : folder_identity) + "/" + name;
}

bool names_a_frame_in(const std::string& path, const std::string& png_dir) {
    if (path == standard_output_name || png_dir.empty()) return false;
    const auto [folder, name] = split_path(path);
    unsigned frame = 0;
    char end = 0;
    const bool frame_name = name.size() == 15 && std::sscanf(name.c_str(), "frame-%5u.pn%c", &frame, &end) == 2 &&
                            end == 'g' && frame != 0;
    return frame_name && output_identity(folder) == output_identity(png_dir);
}

bool may_replace(int dir_fd, const std::string& name) {
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, 0) != 0) return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && faccessat(dir_fd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& what, std::string& error) {
    failed_ = true;
    error = "cannot " + what + " " + path_ + ": " + std::strerror(errno);
    return false;
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    failed_ = false;
    if (path == standard_output_name) {
        if (!takes_writes(STDOUT_FILENO)) return fail("write", error);
        stream_ = stdout;
        std::setvbuf(stream_, standard_output_buffer, _IOFBF, piece_bytes);
        return true;
    }
    struct stat existing {};
    const bool exists = stat(path.c_str(), &existing) == 0;
    struct stat link {};
    if (!exists && errno == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link to nothing: writing through it would make a file wherever it points.
        error = "cannot write " + path + ": a symbolic link to a file that does not exist";
        failed_ = true;
        return false;
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return fail("write", error);
    }
    int fd = -1;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe: nothing to stage, nothing to remove later.
        // O_NONBLOCK only for the open, so a FIFO nobody reads refuses.
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (fd >= 0 && !takes_writes(fd)) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return fail("write", error);
        }
    } else if (exists && !may_replace(AT_FDCWD, path)) {
        errno = EACCES;
        return fail("write", error);
    } else {
        fd = create_staging_file(real_target(path), staging_);
        if (fd >= 0) fchmod(fd, exists ? existing.st_mode & 07777 : new_file_mode());
    }
    if (fd < 0) return fail("write", error);
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        const int saved = errno;
        close(fd);
        errno = saved;
        discard();
        return fail("write", error);
    }
    buffer_.resize(piece_bytes);
    std::setvbuf(stream_, buffer_.data(), _IOFBF, piece_bytes);
    return true;
}

bool OutputFile::write(const void* bytes, size_t count, std::string& error) {
    if (count != 0 && std::fwrite(bytes, 1, count, stream_) != count) return fail("write", error);
    return true;
}

bool OutputFile::seekable() const { return stream_ && lseek(fileno(stream_), 0, SEEK_CUR) >= 0; }

bool OutputFile::flush(std::string& error) {
    if (std::fflush(stream_) != 0) return fail("write", error);
    return true;
}

bool OutputFile::rewrite(uint64_t offset, const void* bytes, size_t count, std::string& error) {
    if (!flush(error)) return false;
    const off_t end = ftello(stream_);
    if (end < 0 || fseeko(stream_, off_t(offset), SEEK_SET) != 0) return fail("rewind", error);
    if (!write(bytes, count, error)) return false;
    if (fseeko(stream_, end, SEEK_SET) != 0) return fail("rewind", error);
    return true;
}

bool OutputFile::check(std::string& error) {
    if (!std::ferror(stream_)) return true;
    // The stream keeps no cause; flushing what is left usually meets it again.
    std::clearerr(stream_);
    if (std::fflush(stream_) == 0) errno = EIO;
    std::clearerr(stream_);
    failed_ = true;
    return fail("write", error);
}

bool OutputFile::commit(std::string& error) {
    if (failed_) {
        error = "cannot write " + path_ + ": a write failed earlier";
        return false;
    }
    if (!check(error)) return false;
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (stream == stdout) {
        if (std::fflush(stdout) != 0) return fail("write", error);
        return true;
    }
    if (std::fclose(stream) != 0) return fail("write", error);
    if (!staging_.empty() && rename(staging_.c_str(), real_target(path_).c_str()) != 0) {
        const bool failed = fail("write", error);
        unlink(staging_.c_str());
        staging_.clear();
        return failed;
    }
    staging_.clear();
    return true;
}

void OutputFile::discard() {
    if (stream_ && stream_ != stdout) std::fclose(stream_);
    stream_ = nullptr;
    if (!staging_.empty()) unlink(staging_.c_str());
    staging_.clear();
}

}  // namespace host
