#include "machine/dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "machine/dos_memory.h"

namespace machine {
namespace {
constexpr u16 read_only_attribute = 0x01;
constexpr u8 access_mask = 0x07;
constexpr u8 access_read = 0, access_write = 1, access_both = 2;
constexpr u16 stdout_handle = 1, stderr_handle = 2;

FileResult fail(u16 code) { return FileResult{code, true}; }

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory whose permission bits allow nobody to write is read-only here
// even for a privileged host user, so the refusal does not depend on who
// runs the machine.
bool directory_read_only(const std::string& path) {
    struct stat st;
    return stat(parent_of(path).c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

u16 dos_code(int host_errno, const std::string& path) {
    switch (host_errno) {
    case ENOENT: return is_directory(parent_of(path)) ? dos_error::file_not_found
                                                      : dos_error::path_not_found;
    case ENOTDIR:
    case ENAMETOOLONG: return dos_error::path_not_found;
    case EMFILE:
    case ENFILE: return dos_error::too_many_open_files;
    default: return dos_error::access_denied;
    }
}
}  // namespace

DosFiles::DosFiles(std::string working_directory, std::function<void(u8)> console)
    : directory_(std::move(working_directory)), console_(std::move(console)) {
    for (int h = 0; h < first_file_handle; ++h) table_[h].used = true;
    table_[0].readable = true;
    table_[stdout_handle].writable = true;
    table_[stderr_handle].writable = true;
}

DosFiles::~DosFiles() { close_all(); }

// Maps a DOS name to a host path below the working directory; false for an
// empty name or one that climbs out with "..".
bool DosFiles::host_path(const char* name, std::string& path) const {
    std::string rest(name);
    if (rest.size() >= 2 && rest[1] == ':') rest.erase(0, 2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    if (rest.empty()) return false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (rest.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    path = directory_ + "/" + rest;
    return true;
}

DosFiles::Entry* DosFiles::entry(u16 handle) {
    if (handle >= handle_count || !table_[handle].used) return nullptr;
    return &table_[handle];
}

FileResult DosFiles::open_host(const char* name, int flags, unsigned mode, bool readable,
                               bool writable) {
    std::string path;
    if (!host_path(name, path)) return fail(dos_error::path_not_found);
    int slot = first_file_handle;
    while (slot < handle_count && table_[slot].used) ++slot;
    if (slot == handle_count) return fail(dos_error::too_many_open_files);
    if ((flags & O_CREAT) && directory_read_only(path)) return fail(dos_error::access_denied);
    if (is_directory(path)) return fail(dos_error::access_denied);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return fail(dos_code(errno, path));
    table_[slot] = Entry{fd, true, readable, writable};
    return FileResult{u32(slot), false};
}

FileResult DosFiles::create(const char* name, u16 attributes) {
    unsigned mode = (attributes & read_only_attribute) ? 0444 : 0644;
    return open_host(name, O_RDWR | O_CREAT | O_TRUNC, mode, true, true);
}

FileResult DosFiles::open(const char* name, u8 access_mode) {
    switch (access_mode & access_mask) {
    case access_read: return open_host(name, O_RDONLY, 0, true, false);
    case access_write: return open_host(name, O_WRONLY, 0, false, true);
    case access_both: return open_host(name, O_RDWR, 0, true, true);
    default: return fail(dos_error::invalid_access_code);
    }
}

FileResult DosFiles::close(u16 handle) {
    Entry* e = entry(handle);
    if (e == nullptr) return fail(dos_error::invalid_handle);
    if (e->fd >= 0) ::close(e->fd);
    *e = Entry{};
    return FileResult{};
}

FileResult DosFiles::read(u16 handle, u8* buffer, u16 count) {
    Entry* e = entry(handle);
    if (e == nullptr) return fail(dos_error::invalid_handle);
    if (!e->readable) return fail(dos_error::access_denied);
    if (e->fd < 0) return FileResult{};  // a device with nothing to read
    u32 done = 0;
    while (done < count) {
        ssize_t n = ::read(e->fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(dos_error::access_denied);
        if (n == 0) break;
        done += u32(n);
    }
    return FileResult{done, false};
}

FileResult DosFiles::write(u16 handle, const u8* buffer, u16 count) {
    Entry* e = entry(handle);
    if (e == nullptr) return fail(dos_error::invalid_handle);
    if (!e->writable) return fail(dos_error::access_denied);
    if (e->fd < 0) {
        if (handle == stdout_handle || handle == stderr_handle)
            for (u16 i = 0; i < count; ++i) console_(buffer[i]);
        return FileResult{count, false};
    }
    if (count == 0) {
        off_t here = lseek(e->fd, 0, SEEK_CUR);
        if (here < 0 || ftruncate(e->fd, here) != 0) return fail(dos_error::access_denied);
        return FileResult{};
    }
    u32 done = 0;
    while (done < count) {
        ssize_t n = ::write(e->fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a full disk: DOS reports the shorter count
        done += u32(n);
    }
    return FileResult{done, false};
}

FileResult DosFiles::remove(const char* name) {
    std::string path;
    if (!host_path(name, path)) return fail(dos_error::path_not_found);
    if (is_directory(path) || directory_read_only(path)) return fail(dos_error::access_denied);
    if (unlink(path.c_str()) != 0) return fail(dos_code(errno, path));
    return FileResult{};
}

FileResult DosFiles::seek(u16 handle, u32 offset, u8 origin) {
    Entry* e = entry(handle);
    if (e == nullptr) return fail(dos_error::invalid_handle);
    if (e->fd < 0) return FileResult{};
    off_t distance;
    int whence;
    switch (origin) {
    case 0: distance = off_t(offset), whence = SEEK_SET; break;
    case 1: distance = off_t(i32(offset)), whence = SEEK_CUR; break;
    case 2: distance = off_t(i32(offset)), whence = SEEK_END; break;
    default: return fail(dos_error::invalid_function);
    }
    off_t position = lseek(e->fd, distance, whence);
    if (position < 0 || position > off_t(0xFFFFFFFFu)) return fail(dos_error::seek_error);
    return FileResult{u32(position), false};
}

void DosFiles::close_all() {
    for (int h = first_file_handle; h < handle_count; ++h)
        if (table_[h].used) close(u16(h));
}

}  // namespace machine
