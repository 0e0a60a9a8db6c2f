#include "machine/dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "machine/dos_memory.h"

namespace machine {
namespace {
constexpr u16 read_only_attribute = 0x01;
constexpr u8 access_mask = 0x07;
constexpr u8 access_read = 0, access_write = 1, access_both = 2;
constexpr u16 stdout_handle = 1, stderr_handle = 2;
// Names tried by 5Ah before it gives up on a directory full of them.
constexpr u32 unique_name_tries = 0x10000;
constexpr u32 read_ahead_bytes = 8192;
constexpr int unique_name_length = 8;

FileResult fail(u16 code) { return FileResult{code, true}; }

// Permission bits that allow nobody to write make a file or directory
// read-only here even for a privileged host user, so a refusal does not
// depend on who runs the machine.
bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

bool directory_read_only(int directory) {
    struct stat st;
    return fstat(directory, &st) == 0 && read_only(st);
}

u16 dos_code(int host_errno) {
    switch (host_errno) {
    case ENOENT: return dos_error::file_not_found;
    case EEXIST: return dos_error::file_exists;
    case ENOTDIR:
    case ENAMETOOLONG: return dos_error::path_not_found;
    case EMFILE:
    case ENFILE: return dos_error::too_many_open_files;
    default: return dos_error::access_denied;
    }
}

// The DOS name as host path components below the working directory; an
// empty last component when the name ends in a separator. False for a name
// that climbs out with "..".
bool split_name(const char* name, std::vector<std::string>& parts) {
    std::string rest(name);
    if (rest.size() >= 2 && rest[1] == ':') rest.erase(0, 2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    size_t start = 0;
    for (;;) {
        size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? end : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) {
            parts.push_back(part);
            return true;
        }
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
}
}  // namespace

// A DOS name looked up: the directory that holds it, open without having
// followed a link, its last component, and what that component is now.
struct DosFiles::Place {
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (directory >= 0) ::close(directory);
    }
    int directory = -1;
    std::string leaf;
    bool exists = false;
    struct stat status = {};
};

DosFiles::DosFiles(std::string working_directory, std::function<void(u8)> console)
    : directory_(std::move(working_directory)), console_(std::move(console)) {
    for (int h = 0; h < first_file_handle; ++h) table_[h].used = true;
    table_[0].readable = true;
    table_[stdout_handle].writable = true;
    table_[stderr_handle].writable = true;
}

DosFiles::~DosFiles() { close_all(); }

// Opens the directory that the first `count` parts name, from the working
// directory down, without following a link; -1 with `error` set otherwise.
int DosFiles::open_directory(const std::vector<std::string>& parts, size_t count,
                             u16& error) const {
    int fd = ::open(directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < count; ++i) {
        int next = openat(fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0) error = dos_code(errno) == dos_error::too_many_open_files
                            ? dos_error::too_many_open_files
                            : dos_error::path_not_found;
    return fd;
}

FileResult DosFiles::locate(const char* name, Place& place) const {
    std::vector<std::string> parts;
    if (!split_name(name, parts) || parts.back().empty()) return fail(dos_error::path_not_found);
    u16 error = 0;
    place.directory = open_directory(parts, parts.size() - 1, error);
    if (place.directory < 0) return fail(error);
    place.leaf = parts.back();
    place.exists = fstatat(place.directory, place.leaf.c_str(), &place.status,
                           AT_SYMLINK_NOFOLLOW) == 0;
    return FileResult{};
}

int DosFiles::free_slot() const {
    for (int slot = first_file_handle; slot < handle_count; ++slot)
        if (!table_[slot].used) return slot;
    return -1;
}

DosFiles::Entry* DosFiles::entry(u16 handle) {
    if (handle >= handle_count || !table_[handle].used) return nullptr;
    return &table_[handle];
}

// Opens the place's file with `flags`. It is opened without blocking and
// looked at again once open, so that nothing but a regular file gets a
// handle even when the name changed hands since it was looked up.
FileResult DosFiles::open_in(const Place& place, int flags, unsigned mode, bool readable,
                             bool writable) {
    int slot = free_slot();
    if (slot < 0) return fail(dos_error::too_many_open_files);
    int fd = openat(place.directory, place.leaf.c_str(),
                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return fail(dos_code(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(dos_error::access_denied);
    }
    Entry& e = table_[slot];
    e = Entry{};
    e.fd = fd;
    e.used = true;
    e.readable = readable;
    e.writable = writable;
    return FileResult{u32(slot), false};
}

FileResult DosFiles::create_in(const Place& place, int flags, u16 attributes) {
    if (directory_read_only(place.directory)) return fail(dos_error::access_denied);
    settle_all();  // it may truncate a file open under another handle
    unsigned mode = (attributes & read_only_attribute) ? 0444 : 0644;
    return open_in(place, O_RDWR | O_CREAT | flags, mode, true, true);
}

FileResult DosFiles::create(const char* name, u16 attributes) {
    Place place;
    FileResult r = locate(name, place);
    if (r.carry) return r;
    if (place.exists && (!S_ISREG(place.status.st_mode) || read_only(place.status)))
        return fail(dos_error::access_denied);
    return create_in(place, O_TRUNC, attributes);
}

FileResult DosFiles::create_new(const char* name, u16 attributes) {
    Place place;
    FileResult r = locate(name, place);
    if (r.carry) return r;
    if (place.exists) return fail(dos_error::file_exists);
    return create_in(place, O_EXCL, attributes);
}

FileResult DosFiles::create_unique(char* path, u16 attributes) {
    std::vector<std::string> parts;
    if (!split_name(path, parts)) return fail(dos_error::path_not_found);
    if (parts.back().empty()) parts.pop_back();
    Place place;
    u16 error = 0;
    place.directory = open_directory(parts, parts.size(), error);
    if (place.directory < 0) return fail(error);
    for (u32 attempt = 0; attempt < unique_name_tries; ++attempt) {
        char leaf[unique_name_length + 1];
        std::snprintf(leaf, sizeof leaf, "%08X", unsigned(next_unique_++));
        place.leaf = leaf;
        FileResult r = create_in(place, O_EXCL, attributes);
        if (r.carry && r.value == dos_error::file_exists) continue;
        if (!r.carry) {
            size_t end = std::strlen(path);
            if (end > 0 && std::strchr("\\/:", path[end - 1]) == nullptr) path[end++] = '\\';
            std::memcpy(path + end, leaf, sizeof leaf);
        }
        return r;
    }
    return fail(dos_error::access_denied);
}

FileResult DosFiles::open(const char* name, u8 access_mode) {
    bool readable = false, writable = false;
    int flags = 0;
    switch (access_mode & access_mask) {
    case access_read: readable = true, flags = O_RDONLY; break;
    case access_write: writable = true, flags = O_WRONLY; break;
    case access_both: readable = writable = true, flags = O_RDWR; break;
    default: return fail(dos_error::invalid_access_code);
    }
    Place place;
    FileResult r = locate(name, place);
    if (r.carry) return r;
    if (!place.exists) return fail(dos_error::file_not_found);
    if (!S_ISREG(place.status.st_mode) || (writable && read_only(place.status)))
        return fail(dos_error::access_denied);
    return open_in(place, flags, 0, readable, writable);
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
        if (e->ahead_next < e->ahead_end) {
            const u32 n = std::min(u32(count) - done, e->ahead_end - e->ahead_next);
            std::memcpy(buffer + done, e->ahead.data() + e->ahead_next, n);
            e->ahead_next += n;
            done += n;
            continue;
        }
        // A read of a piece or more goes straight to the caller's buffer.
        const bool direct = count - done >= read_ahead_bytes;
        if (!direct && e->ahead.empty()) e->ahead.resize(read_ahead_bytes);
        ssize_t n = direct ? ::read(e->fd, buffer + done, count - done)
                           : ::read(e->fd, e->ahead.data(), read_ahead_bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(dos_error::access_denied);
        if (n == 0) break;
        if (direct) {
            done += u32(n);
        } else {
            e->ahead_next = 0;
            e->ahead_end = u32(n);
        }
    }
    return FileResult{done, false};
}

void DosFiles::settle(Entry& e) {
    if (e.ahead_next < e.ahead_end) lseek(e.fd, -off_t(e.ahead_end - e.ahead_next), SEEK_CUR);
    e.ahead_next = e.ahead_end = 0;
}

void DosFiles::settle_all() {
    for (Entry& e : table_)
        if (e.used && e.fd >= 0) settle(e);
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
    settle_all();  // the bytes read ahead, here or under another handle, may change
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
    Place place;
    FileResult r = locate(name, place);
    if (r.carry) return r;
    if (!place.exists) return fail(dos_error::file_not_found);
    if (!S_ISREG(place.status.st_mode) || read_only(place.status) ||
        directory_read_only(place.directory))
        return fail(dos_error::access_denied);
    if (unlinkat(place.directory, place.leaf.c_str(), 0) != 0) return fail(dos_code(errno));
    return FileResult{};
}

FileResult DosFiles::seek(u16 handle, u32 offset, u8 origin) {
    Entry* e = entry(handle);
    if (e == nullptr) return fail(dos_error::invalid_handle);
    if (e->fd < 0) return FileResult{};
    settle(*e);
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
