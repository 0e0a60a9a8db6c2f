// Where the recorder's software PC keeps its DOS files: a private
// directory that the user's files never meet, or a directory the user
// hands over with --dos-dir; gone after every way a run can end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/directory_listing.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"

namespace {
namespace fs = std::filesystem;

// Starts `program` in `cwd` with `arguments` and TMPDIR set to `tmpdir`.
pid_t start(const char* program, const fs::path& cwd, const fs::path& tmpdir, std::vector<std::string> arguments) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

pid_t start_recorder(const fs::path& cwd, const fs::path& tmpdir, std::vector<std::string> arguments) {
    return start(VUMINTRO_RECORD, cwd, tmpdir, std::move(arguments));
}

int wait_exit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits up to `seconds` for `ready`; true when it came.
bool wait_for(const std::function<bool()>& ready, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

const std::vector<std::string> one_second = {"--frames", "70", "--wav", "out.wav"};

class DosDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ScratchDirectory clean("vum-clean");
        ASSERT_EQ(wait_exit(start_recorder(clean.path(), tmp.path(), one_second)), 0);
        baseline = test::read_text(clean.path() / "out.wav");
        ASSERT_NE(baseline.find_first_not_of('\x80', 44), std::string::npos);  // music, not silence
    }
    ScratchDirectory tmp{"vum-tmpdir"};
    std::string baseline;
};

// Whatever the user has under "vum.mod", in the run's directory or in a
// --dos-dir: it stays as it was, the tune plays as in a clean directory,
// and no directory of the run's is left in TMPDIR.
TEST_F(DosDisk, TheUsersVumModIsNeverTouched) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& cwd, const fs::path& outside)> make;
    };
    const Case cases[] = {
        {"file", [](auto& d, auto&) { std::ofstream(d / "vum.mod") << "the user's"; }},
        {"link", [](auto& d, auto& o) { std::ofstream(o / "secret") << "SECRET"; fs::create_symlink(o / "secret", d / "vum.mod"); }},
        {"dangling link", [](auto& d, auto& o) { fs::create_symlink(o / "made", d / "vum.mod"); }},
        {"FIFO", [](auto& d, auto&) { ASSERT_EQ(mkfifo((d / "vum.mod").c_str(), 0644), 0); }},
        // the program's next choice, a name DOS makes up, is taken too: DOS skips it
        {"file, and the first made-up name", [](auto& d, auto&) {
             std::ofstream(d / "vum.mod") << "the user's";
             std::ofstream(d / "00000000") << "the user's too";
         }},
    };
    for (const Case& c : cases) {
        for (bool mapped : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (mapped ? ", --dos-dir ." : ", private directory"));
            ScratchDirectory cwd("vum-cwd"), outside("vum-outside");
            c.make(cwd.path(), outside.path());
            const std::string cwd_before = directory_listing(cwd.path()), outside_before = directory_listing(outside.path());
            std::vector<std::string> arguments = one_second;
            if (mapped) arguments.insert(arguments.end(), {"--dos-dir", "."});
            EXPECT_EQ(wait_exit(start_recorder(cwd.path(), tmp.path(), arguments)), 0);
            EXPECT_EQ(test::read_text(cwd.path() / "out.wav"), baseline);
            fs::remove(cwd.path() / "out.wav");
            EXPECT_EQ(directory_listing(cwd.path()), cwd_before);
            EXPECT_EQ(directory_listing(outside.path()), outside_before);
            EXPECT_TRUE(fs::is_empty(tmp.path()));
        }
    }
}

TEST_F(DosDisk, TwoRunsInOneDosDirectoryBothPlayTheTune) {
    ScratchDirectory shared("vum-shared"), a("vum-a"), b("vum-b");
    std::vector<std::string> arguments = one_second;
    arguments.insert(arguments.end(), {"--dos-dir", shared.path().string()});
    pid_t first = start_recorder(a.path(), tmp.path(), arguments);
    pid_t second = start_recorder(b.path(), tmp.path(), arguments);
    EXPECT_EQ(wait_exit(first), 0);
    EXPECT_EQ(wait_exit(second), 0);
    EXPECT_EQ(test::read_text(a.path() / "out.wav"), baseline);
    EXPECT_EQ(test::read_text(b.path() / "out.wav"), baseline);
    EXPECT_TRUE(fs::is_empty(shared.path()));
}

TEST_F(DosDisk, ADosDirThatIsNoDirectoryIsRefusedBeforeTheRun) {
    ScratchDirectory cwd("vum-cwd");
    std::ofstream(cwd.path() / "plain") << "x";
    for (const char* bad : {"missing", "plain"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(wait_exit(start_recorder(cwd.path(), tmp.path(), {"--dos-dir", bad, "--wav", "out.wav"})), 2);
        EXPECT_FALSE(fs::exists(cwd.path() / "out.wav"));
    }
}

// A run stopped by a signal, or killed outright, leaves nothing in TMPDIR.
TEST_F(DosDisk, ASignalMidRunLeavesNoDirectory) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal_number));
        ScratchDirectory cwd("vum-cwd");
        pid_t run = start_recorder(cwd.path(), tmp.path(), {"--frames", "6000000"});
        const bool started = wait_for([&] {
            for (const auto& e : fs::directory_iterator(tmp.path()))
                if (fs::exists(e.path() / "vum.mod")) return true;
            return false;
        }, 30);
        EXPECT_TRUE(started);
        kill(run, signal_number);
        wait_exit(run);
        EXPECT_TRUE(wait_for([&] { return fs::is_empty(tmp.path()); }, 30));
    }
}

// vumintro-mod follows a link the user names to a module, on the user's
// word, and refuses a FIFO with its usual error instead of hanging.
TEST_F(DosDisk, VumintroModTakesALinkedModuleAndRefusesAFifo) {
    ScratchDirectory cwd("vum-cwd");
    fs::create_symlink(VUMINTRO_MODULE, cwd.path() / "link.mod");
    ASSERT_EQ(mkfifo((cwd.path() / "fifo.mod").c_str(), 0644), 0);
    const std::vector<std::string> render = {"--seconds", "1", "--raw"};
    auto run = [&](const std::string& module, const char* out) {
        std::vector<std::string> arguments{module};
        arguments.insert(arguments.end(), render.begin(), render.end());
        arguments.push_back(out);
        return wait_exit(start(VUMINTRO_MOD, cwd.path(), tmp.path(), arguments));
    };
    ASSERT_EQ(run(VUMINTRO_MODULE, "direct.raw"), 0);
    EXPECT_EQ(run("link.mod", "linked.raw"), 0);
    EXPECT_EQ(test::read_text(cwd.path() / "linked.raw"), test::read_text(cwd.path() / "direct.raw"));
    EXPECT_EQ(run("fifo.mod", "fifo.raw"), 1);
}

}  // namespace
