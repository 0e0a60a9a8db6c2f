#include "host/common/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// What a path that is not a regular file is, for a refusal.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

}  // namespace

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, size_t limit) {
    // O_NONBLOCK: opening a FIFO without a writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        error = "cannot read " + path + ": " + kind_of(st.st_mode) + ", not a file";
        ok = false;
    }
    bytes.clear();
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (bytes.size() + size_t(n) > limit) {
            error = path + " is larger than " + std::to_string(limit) + " bytes";
            ok = false;
        } else {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

std::vector<uint8_t> file_head(const std::string& path, size_t count) {
    std::vector<uint8_t> head(count, 0);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return head;
    struct stat st {};
    size_t done = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        while (done < count) {
            const ssize_t n = ::read(fd, head.data() + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
    }
    ::close(fd);
    return head;
}

bool write_all(int fd, const void* bytes, size_t count) {
    const auto* next = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, next + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace host
