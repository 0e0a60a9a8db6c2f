#include "host/common/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host {
namespace {

PrivateDirectory* live = nullptr;  // the directories not yet removed
pid_t owner = 0;                   // the process they belong to

std::string temporary_root() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string root = tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

[[noreturn]] void cannot(const std::string& what) {
    throw std::runtime_error("cannot make a private directory for the DOS files under " + what + ": " +
                             std::strerror(errno));
}

// Empties `directory` and removes it, `name` in `parent`. Only system
// calls, and no allocation, so that a child forked from a process with
// threads may run it. Nothing of the software PC makes subdirectories; an
// empty one is removed too.
void remove_directory(int directory, int parent, const char* name) {
    alignas(struct dirent64) char bytes[4096];
    auto* buffer = reinterpret_cast<struct dirent64*>(bytes);
    for (bool removed_some = true; removed_some;) {  // again: removal may hide entries from a scan
        removed_some = false;
        lseek(directory, 0, SEEK_SET);
        for (ssize_t n; (n = getdents64(directory, buffer, sizeof bytes)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(bytes + at);
                at += entry->d_reclen;
                const char* leaf = entry->d_name;
                if (std::strcmp(leaf, ".") == 0 || std::strcmp(leaf, "..") == 0) continue;
                if (unlinkat(directory, leaf, 0) == 0 ||
                    (errno == EISDIR && unlinkat(directory, leaf, AT_REMOVEDIR) == 0))
                    removed_some = true;
            }
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Puts `from` at descriptor `to`, or closes `to` when there is nothing to put.
void place_descriptor(int from, int to) {
    if (from >= 0) dup2(from, to);
    else close(to);
}

void close_descriptors_from(int first) {
#if defined(__GLIBC__)
    if (close_range(unsigned(first), ~0u, 0) == 0) return;
#endif
    struct rlimit limit;
    int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (1u << 20) ? int(limit.rlim_cur)
                                                                                    : 1 << 20;
    for (int fd = first; fd < last; ++fd) close(fd);
}

// The cleaner, in the forked child: it keeps the pipe's read end, the two
// directories and /dev/null, nothing else (a copy of any other descriptor
// could keep a pipe of the parent's open), and waits for the end of the
// pipe, which comes when the last copy of the write end closes: when the
// parent removes the directory or dies. It leaves the parent's process
// group and ignores the stop signals, so that a Ctrl-C or a group kill
// meant for the run does not end it before it has cleaned up.
[[noreturn]] void run_cleaner(int read_end, int directory, int parent, int null, const char* name) {
    int moved[4] = {read_end, directory, parent, null};
    for (int& fd : moved)
        if (fd >= 0) fd = fcntl(fd, F_DUPFD, 8);  // clear of the places they go to
    place_descriptor(moved[0], STDIN_FILENO);
    place_descriptor(moved[3], STDOUT_FILENO);
    place_descriptor(moved[3], STDERR_FILENO);
    place_descriptor(moved[1], 3);
    place_descriptor(moved[2], 4);
    close_descriptors_from(5);
    setsid();
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaction(number, &ignore, nullptr);
    char byte;
    for (ssize_t n; (n = read(STDIN_FILENO, &byte, 1)) != 0;)
        if (n < 0 && errno != EINTR) break;
    remove_directory(3, 4, name);
    _exit(0);
}

}  // namespace

PrivateDirectory::PrivateDirectory() {
    const std::string root = temporary_root();
    std::string pattern = root + "/vumintro-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) cannot(root);
    path_ = pattern;
    leaf_ = path_.substr(root.size() + 1);
    directory_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    parent_ = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0 || parent_ < 0) {
        int error = errno;
        rmdir(path_.c_str());
        errno = error;
        cannot(root);
    }
    start_cleaner();
    [[maybe_unused]] static const bool at_exit = std::atexit(remove_all_at_exit) == 0;
    owner = getpid();
    next_ = live;
    live = this;
}

PrivateDirectory::~PrivateDirectory() { remove(); }

// Without a cleaner (no process could be started) the directory is still
// removed on every ordinary way out, only not after a crash.
void PrivateDirectory::start_cleaner() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) run_cleaner(ends[0], directory_, parent_, null, leaf_.c_str());
    close(ends[0]);
    if (null >= 0) close(null);
    if (pid < 0) {
        close(ends[1]);
        return;
    }
    pipe_ = ends[1];
    cleaner_ = pid;
}

void PrivateDirectory::remove() {
    if (directory_ < 0) return;
    if (cleaner_ > 0) {
        close(pipe_);
        while (waitpid(cleaner_, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        remove_directory(directory_, parent_, leaf_.c_str());
    }
    close(directory_);
    close(parent_);
    directory_ = parent_ = pipe_ = cleaner_ = -1;
    for (PrivateDirectory** p = &live; *p != nullptr; p = &(*p)->next_)
        if (*p == this) {
            *p = next_;
            break;
        }
}

// An exit that skips the destructors still removes every directory; a
// forked child that exits leaves its parent's alone.
void PrivateDirectory::remove_all_at_exit() {
    if (getpid() != owner) return;
    while (live != nullptr) live->remove();
}

}  // namespace host
