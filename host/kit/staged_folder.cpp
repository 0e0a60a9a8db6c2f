#include "host/kit/staged_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/common/file_bytes.h"
#include "host/common/output_file.h"
#include "host/kit/readme.h"

namespace kit {

namespace {

constexpr char readme_name[] = "README.TXT";

std::string reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// The process's umask, which can only be read by setting it.
mode_t current_umask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A name ending in '/' is a folder the kit writes; the rest are files.
bool is_folder_name(const std::string& name) { return !name.empty() && name.back() == '/'; }
std::string bare(const std::string& name) { return is_folder_name(name) ? name.substr(0, name.size() - 1) : name; }

// The names in the folder open as `fd`, without "." and "..".
std::vector<std::string> entries_of(int fd) {
    std::vector<std::string> names;
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (!dir) {
        if (copy >= 0) ::close(copy);
        return names;
    }
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(dir);
    return names;
}

// Whether the user's folder holds a README.TXT the kit wrote.
bool made_by_the_kit(const std::string& path) {
    std::vector<uint8_t> text;
    std::string ignored;
    return host::read_file_bytes(path + "/" + readme_name, text, ignored) && is_kit_readme(text);
}

}  // namespace

StagedFolder::~StagedFolder() {
    discard();
    if (folder_fd_ >= 0) ::close(folder_fd_);
}

void StagedFolder::discard() {
    if (staging_path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(staging_path_, ignored);  // never follows a link
    staging_path_.clear();
}

bool StagedFolder::begin(const std::string& path, const std::vector<std::string>& names, bool force,
                         std::string& error) {
    path_ = path;
    // Without its trailing slashes: a slash would make the system follow
    // a link that the folder's name is.
    folder_ = path;
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    names_ = names;
    struct stat st {};
    exists_ = lstat(folder_.c_str(), &st) == 0;
    if (!exists_ && errno != ENOENT) {
        error = reason("cannot write " + path);
        return false;
    }
    if (exists_ && !check_existing(force, error)) return false;

    // Beside a new folder, which then appears by one rename; inside an
    // existing one, so that each entry is exchanged on its own disk.
    std::string pattern;
    if (exists_) {
        pattern = folder_ + "/.vumintro-kit-XXXXXX";
    } else {
        const size_t slash = folder_.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : folder_.substr(0, slash + 1);
        pattern = parent + "." + folder_.substr(parent.size()) + ".kit-XXXXXX";
    }
    if (!mkdtemp(pattern.data())) {
        error = reason("cannot write " + path);
        return false;
    }
    staging_path_ = pattern;
    return staging_.open(staging_path_, error, path);
}

bool StagedFolder::check_existing(bool force, std::string& error) {
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_fd_ < 0) {
        error = errno == ELOOP || errno == ENOTDIR ? path_ + " is not a folder (a symbolic link or a file)"
                                                   : reason("cannot open the folder " + path_);
        return false;
    }
    if (faccessat(AT_FDCWD, folder_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = reason("cannot write into " + path_);
        return false;
    }
    if (!force && !entries_of(folder_fd_).empty() && !made_by_the_kit(folder_)) {
        error = path_ + " holds files that are not an intro the kit made; --force writes into it all the same";
        return false;
    }
    for (const std::string& name : names_) {
        const std::string entry = bare(name), shown = path_ + "/" + entry;
        struct stat st {};
        if (fstatat(folder_fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // nothing to replace
        if (S_ISDIR(st.st_mode) != is_folder_name(name)) {
            error = "cannot replace " + shown + ": it is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a folder");
            return false;
        }
        if (S_ISREG(st.st_mode) && !host::may_replace(folder_fd_, entry)) {
            error = "cannot replace " + shown + ": it is read-only";
            return false;
        }
        if (!S_ISDIR(st.st_mode)) continue;
        const int sub = ::openat(folder_fd_, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        for (const std::string& file : sub < 0 ? std::vector<std::string>{} : entries_of(sub)) {
            struct stat inner {};
            if (fstatat(sub, file.c_str(), &inner, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(inner.st_mode) &&
                !host::may_replace(sub, file)) {
                error = "cannot replace " + shown + "/" + file + ": it is read-only";
                ::close(sub);
                return false;
            }
        }
        if (sub >= 0) ::close(sub);
    }
    return true;
}

bool StagedFolder::commit(std::string& error) {
    if (!exists_) {
        // mkdtemp made the folder for the owner alone; the intro's folder
        // gets the mode any new folder of the user's gets.
        if (::chmod(staging_path_.c_str(), 0777 & ~current_umask()) != 0) {
            error = reason("cannot write " + path_);
            return false;
        }
        if (renameat2(AT_FDCWD, staging_path_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_NOREPLACE) != 0) {
            error = reason("cannot write " + path_);
            return false;
        }
        staging_path_.clear();
        return true;
    }
    if (!move_entries_in(error)) return false;
    discard();  // now holds what was replaced
    return true;
}

bool StagedFolder::move_entries_in(std::string& error) {
    struct Moved {
        std::string name;
        bool exchanged;
        bool moved_in;  // else moved out, a stale entry
    };
    std::vector<Moved> moved;
    for (const std::string& name : names_) {
        const std::string entry = bare(name);
        struct stat st {};
        const bool written = fstatat(staging_.fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool replaces = fstatat(folder_fd_, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!written && !replaces) continue;
        // One this run does not write goes too, out into the staging folder.
        const int from = written ? staging_.fd() : folder_fd_, to = written ? folder_fd_ : staging_.fd();
        const unsigned how = written && replaces ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        if (renameat2(from, entry.c_str(), to, entry.c_str(), how) == 0) {
            moved.push_back({entry, written && replaces, written});
            continue;
        }
        error = reason("cannot write " + path_ + "/" + entry);
        // Every entry back as it was, newest first.
        for (auto m = moved.rbegin(); m != moved.rend(); ++m)
            renameat2(m->moved_in ? folder_fd_ : staging_.fd(), m->name.c_str(),
                      m->moved_in ? staging_.fd() : folder_fd_, m->name.c_str(),
                      m->exchanged ? RENAME_EXCHANGE : RENAME_NOREPLACE);
        return false;
    }
    return true;
}

}  // namespace kit
