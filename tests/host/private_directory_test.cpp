// A run's private directory goes with everything in it however the run
// ends: by its destructor, by exit, or killed where it stands.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "host/common/private_directory.h"
#include "tests/support/scratch_directory.h"

namespace {
namespace fs = std::filesystem;

// Fills the directory as a run might: files, a read-only one, an empty
// subdirectory and a link.
void fill(const fs::path& dir) {
    std::ofstream(dir / "vum.mod") << "module";
    std::ofstream(dir / "00000000") << "read-only";
    fs::permissions(dir / "00000000", fs::perms::owner_read);
    fs::create_directory(dir / "empty");
    fs::create_symlink("/", dir / "link");
}

// Waits up to `seconds` for `dir` to be removed; true when it was.
bool wait_removed(int watch_fd, const fs::path& dir, int seconds) {
    pollfd p{watch_fd, POLLIN, 0};
    for (int waited = 0; fs::exists(dir) && waited < seconds * 10; ++waited) poll(&p, 1, 100);
    return !fs::exists(dir);
}

TEST(PrivateDirectory, IsFreshPrivateAndUnderTmpdir) {
    ScratchDirectory tmp("vum-tmpdir");
    setenv("TMPDIR", (tmp.path().string() + "/").c_str(), 1);
    {
        host::PrivateDirectory a, b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(fs::path(a.path()).parent_path(), tmp.path());
        struct stat st;
        ASSERT_EQ(stat(a.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        fill(a.path());
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    unsetenv("TMPDIR");
}

TEST(PrivateDirectory, AMissingTmpdirIsOneClearError) {
    setenv("TMPDIR", "/nonexistent/vumintro", 1);
    try {
        host::PrivateDirectory d;
        ADD_FAILURE() << "made " << d.path();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/vumintro"), std::string::npos) << e.what();
    }
    unsetenv("TMPDIR");
}

// How many processes belong to the process group `group`.
int processes_in_group(pid_t group) {
    int count = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long parent = 0, pgrp = 0;
        fields >> state >> parent >> pgrp;
        if (pgrp == group) ++count;
    }
    return count;
}

// Polls `done` until it holds or `seconds` pass.
template <typename Condition>
bool wait_for(Condition done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// A child process makes the directory, fills it, reports its path and ends
// the way the case says; the directory must go either way. Removal after a
// clean end is done when the process is; after a kill, the cleaner does it.
TEST(PrivateDirectory, GoesHoweverTheProcessEnds) {
    struct Case {
        const char* what;
        std::function<void(host::PrivateDirectory&)> end;
        bool done_at_exit;
    };
    const Case cases[] = {
        {"destructor", [](host::PrivateDirectory& d) { d.~PrivateDirectory(); _exit(0); }, true},
        {"exit without destructors", [](host::PrivateDirectory&) { std::exit(3); }, true},
        {"abort", [](host::PrivateDirectory&) { std::abort(); }, false},
        {"SIGTERM", [](host::PrivateDirectory&) { raise(SIGTERM); }, false},
        {"SIGKILL", [](host::PrivateDirectory&) { raise(SIGKILL); }, false},
        // as a shell kills a job: the cleaner is not of the run's group
        {"SIGKILL to the process group", nullptr, false},
    };
    ScratchDirectory tmp("vum-tmpdir");
    setenv("TMPDIR", tmp.path().c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            close(report[0]);
            auto* d = new host::PrivateDirectory;  // not unwound: each case ends it itself
            fill(d->path());
            std::string line = d->path() + "\n";
            if (write(report[1], line.data(), line.size()) != ssize_t(line.size())) _exit(1);
            close(report[1]);
            if (!c.end) pause();  // until the group is killed
            c.end(*d);
            _exit(2);
        }
        close(report[1]);
        std::string path;
        char ch;
        while (read(report[0], &ch, 1) == 1 && ch != '\n') path += ch;
        close(report[0]);
        ASSERT_FALSE(path.empty());
        int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, tmp.path().c_str(), IN_DELETE);
        if (!c.end) {
            // Once the cleaner has left the group, as it does first thing.
            wait_for([&] { return processes_in_group(child) == 1; }, 30);
            kill(-child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (c.done_at_exit) {
            EXPECT_FALSE(fs::exists(path));
        }
        EXPECT_TRUE(wait_removed(watch, path, 30));
        close(watch);
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    unsetenv("TMPDIR");
}

}  // namespace
