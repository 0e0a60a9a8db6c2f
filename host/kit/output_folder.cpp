#include "host/kit/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/common/file_bytes.h"

namespace kit {

namespace {

std::string reason(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool OutputFolder::adopt(int parent_fd, const std::string& name, const std::string& path, const std::string& shown,
                         std::string& error) {
    if (::mkdirat(parent_fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        error = reason("cannot make the folder " + shown);
        return false;
    }
    fd_ = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        error = errno == ELOOP || errno == ENOTDIR ? shown + " is not a folder (a symbolic link or a file)"
                                                   : reason("cannot open the folder " + shown);
        return false;
    }
    path_ = path;
    shown_ = shown;
    return true;
}

bool OutputFolder::open(const std::string& path, std::string& error, const std::string& shown) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return adopt(AT_FDCWD, trimmed, path, shown.empty() ? path : shown, error);
}

bool OutputFolder::open_subfolder(const OutputFolder& parent, const std::string& name, std::string& error) {
    return adopt(parent.fd_, name, parent.path_ + "/" + name, parent.shown_ + "/" + name, error);
}

bool OutputFolder::write(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error) const {
    const std::string shown = shown_ + "/" + name;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = "." + name + ".part" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = reason("cannot write " + shown);
        return false;
    }
    bool written = host::write_all(fd, bytes.data(), bytes.size());
    bool closed = ::close(fd) == 0;
    if (!written || !closed || ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
        error = reason("cannot write " + shown);
        ::unlinkat(fd_, temporary.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace kit
