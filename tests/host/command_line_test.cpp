// The three programs as a user meets them on the command line: help and
// refusals of bad options; and the recorder's and vumintro-mod's outputs,
// which end complete or absent whatever goes wrong (a full disk, a missing
// folder, a signal mid-run).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/module_builder.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir));
    return names;
}

struct Result {
    int status = -1;  // exit status, or -1 when a signal ended the program
    std::string out, err;
};

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vumintro-command-line-XXXXXX";
        dir = mkdtemp(name);
        fs::copy_file(VUMINTRO_MODULE, dir / "tune.mod");
        fs::create_directory(dir / "sub");
        std::ofstream(dir / "keep.wav") << "the user's own file";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs `command` (a program and its words, as a shell reads them) in
    // `dir`, after `setup` (shell commands, e.g. a file size limit).
    Result run(const std::string& command, const std::string& setup = "") {
        const std::string line = "cd '" + dir.string() + "' && " + (setup.empty() ? "" : setup + " && ") + "{ " +
                                 command + "; } > ../" + dir.filename().string() + ".out 2> ../" +
                                 dir.filename().string() + ".err";
        const int status = std::system(line.c_str());
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = test::read_text(dir.string() + ".out");
        r.err = test::read_text(dir.string() + ".err");
        fs::remove(dir.string() + ".out");
        fs::remove(dir.string() + ".err");
        return r;
    }

    // The files a run may leave: what SetUp made, and `made`.
    void expect_only(std::set<std::string> made) {
        made.insert({"tune.mod", "sub", "keep.wav"});
        EXPECT_EQ(names_in(dir), made);
        EXPECT_EQ(test::read_text(dir / "keep.wav"), "the user's own file");
    }

    fs::path dir;
};

const std::string window = "'" VUMINTRO_WINDOW "'";
const std::string record = "'" VUMINTRO_RECORD "'";
const std::string mod = "'" VUMINTRO_MOD "'";
const std::string pack = "'" VUMINTRO_PACK "'";

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
    struct Row {
        std::string command;
        std::string shows;
    } rows[] = {
        {record + " --help", "usage: vumintro-record [OPTIONS]"},
        {record + " -h", "--frames N"},
        {record + " --help", "examples:\n  vumintro-record --frames"},
        {record + " --version", "vumintro-record 1."},
        {mod + " --help", "usage: vumintro-mod FILE... [OPTIONS]"},
        {mod + " -h", "--seconds S"},
        {mod + " --version", "vumintro-mod 1."},
        {mod + " tune.mod --help", "--play"},  // help wins over the rest
        {window + " --help", "usage: vumintro [OPTIONS] [--] [DOS COMMAND TAIL WORDS...]"},
        {window + " -h", "Ctrl+F5 screenshot"},
        {window + " --version", "vumintro 1."},
        {pack + " --help", "usage: vumintro-pack IMAGE OUT.COM"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        Result got = run(r.command);
        EXPECT_EQ(got.status, 0);
        EXPECT_NE(got.out.find(r.shows), std::string::npos) << got.out;
        EXPECT_EQ(got.err, "");
    }
    expect_only({});
}

TEST_F(CommandLine, BadCommandLinesGetOneLineAndStatusTwo) {
    struct Row {
        std::string command;
        std::string says;
    } rows[] = {
        {record + " --frames abc", "--frames takes a whole number from 1 to 6000000, not 'abc'"},
        {record + " --frames 0", "from 1 to"},
        {record + " --frames 6000001", "from 1 to"},
        {record + " --frames -1", "not '-1'"},
        {record + " --frames", "--frames needs a value"},
        {record + " --wav --frames 3", "--wav needs a value"},  // an option is not a file name
        {record + " --wav=", "--wav needs a value"},
        {record + " --seed 10000", "--seed takes a hexadecimal number from 0 to FFFF"},
        {record + " --memory 1000", "from 69 to 640"},
        {record + " --port 60", "--port takes a card's base port"},   // the keyboard controller
        {record + " --port 3D0", "--port takes a card's base port"},  // the VGA's status port
        {record + " --irq 4", "--irq takes a card's line, 2, 3, 5, 7 or 10"},
        {record + " --card sb3", "--card takes none, sb1"},
        {record + " --bogus", "unknown option --bogus"},
        {record + " --every 5", "--every needs --png-dir"},
        // Outputs are compared by the file they name, however spelt.
        {record + " --wav ./x.wav --trace-ports \"$PWD/x.wav\"", "--wav and --trace-ports name one file"},
        {record + " --wav keep.wav --video sub/../keep.wav", "--video and --wav name one file"},
        {record + " --png-dir pp --video pp/frame-00001.png", "--video names one of --png-dir's frames"},
        {record + " --png-dir sub --wav ./sub/frame-00002.png", "--wav names one of --png-dir's frames"},
        {mod + " tune.mod --ticks 3 --raw ./o --wav o", "--raw and --wav name one file"},
        {mod, "no module file"},
        {mod + " tune.mod other.mod --wav o.wav", "with several modules, give outputs a name with {name} in it"},
        {mod + " tune.mod t/tune.mod --wav {name}.wav", "two modules named 'tune': their outputs would meet"},
        {mod + " tune.mod --seconds abc --raw o", "--seconds takes a number from 0.01 to 86400, not 'abc'"},
        {mod + " tune.mod --seconds inf --raw o", "not 'inf'"},
        {mod + " tune.mod --seconds nan --raw o", "not 'nan'"},
        {mod + " tune.mod --seconds 1e18 --raw o", "not '1e18'"},
        {mod + " tune.mod --ticks abc --raw o", "--ticks takes a whole number"},
        {mod + " tune.mod --mode 3x --raw o", "--mode takes a whole number from 1 to 3"},
        {mod + " tune.mod --mode 4 --raw o", "--mode takes"},
        {mod + " tune.mod --loops 2 --ticks 3 --raw o", "only one of --loops and a length"},
        {mod + " tune.mod --loop --loops 2", "--loop plays for ever: give no length with it"},
        {mod + " tune.mod --info --wav o", "--info only prints"},
        {mod + " tune.mod --mute 9 --raw o", "--mute: '9' is not a list of channels 1 to 8"},
        {mod + " tune.mod --solo 3-1 --raw o", "--solo: '3-1' is not a list of channels"},
        {mod + " tune.mod --mute 1, --raw o", "--mute: '1,' is not a list"},
        {mod + " tune.mod --ticks 3 --seconds 1 --raw o", "only one of --ticks and --seconds"},
        {mod + " tune.mod --play --wav o", "--play writes no files"},
        {mod + " tune.mod --ticks 3 --raw - --wav -", "only one output can be standard output"},
        {mod + " tune.mod --play=yes", "--play takes no value"},
        {window + " --scale abc", "--scale takes a whole number from 1 to 16, not 'abc'"},
        {window + " --scale 17", "from 1 to 16, not '17'"},
        {window + " --aspect 2:1", "--aspect takes 4:3 or 1:1, not '2:1'"},
        {window + " --fullscreen=1", "--fullscreen takes no value"},
        {window + " --dos-dir", "--dos-dir needs a value"},
        {window + " --bogus", "unknown option --bogus"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        Result got = run(r.command);
        EXPECT_EQ(got.status, 2);
        EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
        EXPECT_EQ(got.out, "");
    }
    // A device takes any number of outputs, and each range takes its ends.
    EXPECT_EQ(run(record + " --frames 3 --wav /dev/null --trace-ports /dev/null").status, 0);
    for (const char* ends : {" --seed FFFF", " --seed 0", " --frames 1 --memory 640", " --port 280 --irq 10"})
        EXPECT_EQ(run(record + " --frames 3" + ends).status, 0) << ends;
    expect_only({});
}

// An output named through a link is written where the link points, the
// link left as it is; a link to nothing is refused, not replaced by a file.
TEST_F(CommandLine, AnOutputThroughALinkKeepsTheLink) {
    fs::create_symlink("sub/real.wav", dir / "link.wav");
    std::ofstream(dir / "sub" / "real.wav") << "an older recording";
    Result through = run(record + " --frames 3 --wav link.wav");
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(test::read_text(dir / "sub" / "real.wav").substr(0, 4), "RIFF");
    fs::remove(dir / "sub" / "real.wav");
    Result dangling = run(record + " --frames 3 --wav link.wav");
    EXPECT_EQ(dangling.status, 2);
    EXPECT_EQ(dangling.err, "vumintro-record: cannot write link.wav: a symbolic link to a file that does not exist\n");
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    fs::remove(dir / "link.wav");
    expect_only({});
}

bool have_ffmpeg() { return std::system("command -v ffmpeg > /dev/null") == 0; }

// Each output fault: one line naming it, a failing status, and nothing
// left behind (the user's keep.wav untouched, no partial files).
TEST_F(CommandLine, AFailedOutputLeavesNothingBehind) {
    // A file size limit stands in for a full disk: writes past it fail.
    const std::string small_disk = "ulimit -f 8 && trap '' XFSZ";  // 4 KB a file
    struct Row {
        std::string command;
        std::string setup;
        int status;  // 2: refused before the run, 1: stopped during it
        std::string says;
        bool needs_ffmpeg = false;
    } rows[] = {
        {record + " --wav /dev/full", "", 2, "cannot write /dev/full: No space left on device"},
        {record + " --wav none/t.wav", "", 2, "cannot write none/t.wav: No such file or directory"},
        {record + " --wav sub", "", 2, "cannot write sub: Is a directory"},
        {record + " --png-dir keep.wav", "", 2, "cannot write into keep.wav: Not a directory"},
        {record + " --png-dir none/frames", "", 2, "cannot create none/frames"},
        {record + " --png-dir /sys", "", 2, "cannot write into /sys: Permission denied"},  // even for root
        {record + " --trace-ports none/p.txt", "", 2, "cannot write none/p.txt"},
        {record + " --video none/v.mp4", "", 2, "none/v.mp4", true},
        {mod + " tune.mod --ticks 5 --raw none/t.raw", "", 2, "cannot write none/t.raw"},
        {mod + " tune.mod --ticks 5 --wav sub", "", 2, "Is a directory"},
        {mod + " tune.mod --seconds 5 --wav /dev/full", "", 2, "cannot write /dev/full: No space left"},
        {record + " --frames 350 --wav keep.wav", small_disk, 1, "cannot write keep.wav: File too large"},
        // The limit's own signal is a write error too, not the end of the process.
        {record + " --frames 350 --wav t.wav", "ulimit -f 8", 1, "cannot write t.wav: File too large"},
        {mod + " tune.mod --seconds 5 --raw t.raw", "ulimit -f 8", 1, "cannot write t.raw: File too large"},
        {record + " --frames 350 --png-dir frames", small_disk, 1, "File too large"},
        {record + " --frames 350 --png-dir sub --wav t.wav", small_disk, 1, "File too large"},
        {record + " --frames 350 --trace-ports ports.txt", small_disk, 1, "cannot write ports.txt"},
        // A device that refuses every write is refused before the run, whatever the output.
        {record + " --frames 350 --trace-ports /dev/full", "", 2, "cannot write /dev/full: No space left"},
        {record + " --frames 20 --video /dev/full", "", 2, "cannot write /dev/full: No space left", true},
        {record + " --frames 20 --video - > /dev/full", "", 2, "cannot write -: No space left", true},
        {record + " --frames 20 --video v.mp4 --wav t.wav", small_disk, 1, "File too large", true},
        {mod + " tune.mod --seconds 5 --raw t.raw", small_disk, 1, "cannot write t.raw: File too large"},
        {mod + " tune.mod --seconds 5 --wav keep.wav", small_disk, 1, "cannot write keep.wav: File too large"},
        {mod + " tune.mod --seconds 5 --raw /dev/full", "", 2, "cannot write /dev/full: No space left"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.setup + " " + r.command);
        if (r.needs_ffmpeg && !have_ffmpeg()) continue;
        Result got = run(r.command, r.setup);
        EXPECT_EQ(got.status, r.status);
        EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
        EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
        expect_only({});
    }
}

// A folder the user may not write into is refused before the run. Root
// writes anywhere, so as root the programs run as nobody.
TEST_F(CommandLine, AReadOnlyFolderIsRefusedBeforeTheRun) {
    std::string as_user;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv > /dev/null") != 0) GTEST_SKIP() << "root, and no setpriv";
        constexpr uid_t nobody = 65534;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(lchown(e.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // A build under a private home folder, or a TMPDIR of root's, is out of nobody's reach.
        if (run(as_user + record + " --frames 1").status != 0) GTEST_SKIP() << "nobody cannot run the build";
    }
    fs::permissions(dir / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    for (const std::string& command : {record + " --png-dir sub", record + " --wav sub/t.wav"}) {
        SCOPED_TRACE(command);
        Result got = run(as_user + command);
        EXPECT_EQ(got.status, 2);
        EXPECT_NE(got.err.find("Permission denied"), std::string::npos) << got.err;
    }
    fs::permissions(dir / "sub", fs::perms::owner_all);
    expect_only({});
}

// "-" is standard output for one output at a time; the program's texts
// then go to standard error, and a WAV whose length is known only at the
// end is refused on a pipe before anything is written.
TEST_F(CommandLine, StandardOutputCarriesOnlyTheOutput) {
    Result trace = run(record + " --frames 3 --trace-ports -");
    EXPECT_EQ(trace.status, 0);
    // Every line a port access: the program's texts are not among them.
    const std::regex access_line("[0-9]+ (in|out) [0-9A-F]{4} [0-9A-F]{2}");
    std::istringstream lines(trace.out);
    int accesses = 0;
    for (std::string line; std::getline(lines, line); ++accesses)
        ASSERT_TRUE(std::regex_match(line, access_line)) << line;
    EXPECT_GT(accesses, 100);
    EXPECT_NE(trace.err.find("8 bit stereo"), std::string::npos) << trace.err;

    if (have_ffmpeg()) {  // encoded in a private folder, then copied out whole
        Result video = run(record + " --frames 20 --video -");
        EXPECT_EQ(video.status, 0) << video.err;
        ASSERT_GT(video.out.size(), 8u);
        EXPECT_EQ(video.out.substr(4, 4), "ftyp");  // an MP4's first box
        EXPECT_NE(video.err.find("8 bit stereo"), std::string::npos) << video.err;
    }

    // A reader that leaves early is a write error with its line, not a silent SIGPIPE.
    Result early = run("(" + record + " --frames 2000 --trace-ports - --wav t.wav; echo \"status $?\" >&2) | head -1");
    EXPECT_EQ(early.err.substr(early.err.find("vumintro-record:")),
              "vumintro-record: cannot write -: Broken pipe; the run was stopped and nothing was written\nstatus 1\n");

    Result piped = run("(" + record + " --frames 3 --wav -; echo \"status $?\" >&2) | cat");
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "vumintro-record: cannot write -: the WAV's header is written last, so it must be a "
                         "file, not a pipe\nstatus 2\n");
    expect_only({});
}

// The sound of `--wav -` is the WAV file's, byte for byte: its length is
// known before the rendering starts, so the header needs no second pass.
TEST_F(CommandLine, ModuleSoundOnStandardOutputIsTheWholeWav) {
    ASSERT_EQ(run(mod + " tune.mod --ticks 40 --wav t.wav").status, 0);
    Result piped = run("(" + mod + " tune.mod --ticks 40 --wav - | cat)");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, test::read_text(dir / "t.wav"));
    EXPECT_EQ(piped.out.size(), 44u + 40u * 880u);
    EXPECT_NE(piped.err.find("title:"), std::string::npos);  // the facts move off standard output
    Result raw = run(mod + " tune.mod --ticks 40 --raw -");
    EXPECT_EQ(raw.out, test::read_text(dir / "t.wav").substr(44));
    expect_only({"t.wav"});
}

// The program's Russian out-of-memory text gets one English line after
// it; the memory it names is what the show needs, to the kilobyte.
TEST_F(CommandLine, TheProgramsOwnMemoryMessagesGetOneEnglishLine) {
    const std::string out_of_memory = "\xD0\x9D\xD0\xB5 \xD1\x85\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB0\xD0\xB5\xD1\x82";
    struct Row {
        unsigned memory_kb;
        std::string words;
        bool music_short;  // the tune was refused too
    } rows[] = {
        {150, "", false},
        {100, "", true},  // also short of the tune's memory
        {150, " -- quiet", false},
        {69, " --card none", false},
    };
    const std::regex advice("vumintro-record: the PC's [0-9]+ KB of memory are too few for the show's two "
                            "64000-byte frame buffers, so it did not start: give --memory ([0-9]+) or more"
                            "( \\(with its music\\))?\n");
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.memory_kb) + r.words);
        const auto with_memory = [&](unsigned kb) {
            return run(record + " --frames 3 --memory " + std::to_string(kb) + r.words);
        };
        Result got = with_memory(r.memory_kb);
        EXPECT_EQ(got.status, 1);  // the program returns 0, but the show did not start
        EXPECT_NE(got.out.find(out_of_memory), std::string::npos) << got.out;
        std::smatch said;
        ASSERT_TRUE(std::regex_match(got.err, said, advice)) << got.err;
        EXPECT_EQ(said[2].matched, r.music_short);
        // The figure holds to the kilobyte, the music's blocks included.
        const unsigned needed = unsigned(std::stoul(said[1]));
        Result enough = with_memory(needed);
        EXPECT_EQ(enough.err, "");
        EXPECT_EQ(enough.out.find(out_of_memory), std::string::npos);
        EXPECT_NE(with_memory(needed - 1).out.find(out_of_memory), std::string::npos);
    }
    expect_only({});
}

// A module that does not fit: the figures in the message are the module's
// blocks and the memory that is really free for them.
TEST_F(CommandLine, AModuleTooBigForThePcSaysHowMuchItNeeds) {
    // A 4-channel module with one pattern and `words` in each of its
    // first samples: 81 paragraphs of pattern, 2 for each empty slot.
    auto write_module = [&](const std::string& name, std::vector<unsigned> words) {
        std::string m(20, '\0');
        for (int slot = 0; slot < 31; ++slot) {
            const unsigned w = slot < int(words.size()) ? words[slot] : 0;
            m += std::string(22, '\0') + char(w >> 8) + char(w & 0xFF) + '\0' + '\x40' + std::string(3, '\0') + '\x01';
        }
        m += std::string("\x01\x00", 2) + std::string(128, '\0') + "M.K." + std::string(1024, '\0');
        for (unsigned w : words) m += std::string(2 * w, '\0');
        std::ofstream(dir / name, std::ios::binary) << m;
    };
    const auto kilobytes = [](std::vector<unsigned> words) {
        unsigned paragraphs = 81 + 2 * (31 - unsigned(words.size()));
        for (unsigned w : words) paragraphs += 2 * w / 16 + 2;
        return paragraphs;
    };
    const std::vector<unsigned> big(9, 0x7FFF);  // 576 KB of samples
    write_module("big.mod", big);
    Result got = run(mod + " big.mod --ticks 1 --raw /dev/null");
    EXPECT_EQ(got.status, 1);
    std::smatch said;
    const std::string err = got.err;
    ASSERT_TRUE(std::regex_search(err, said, std::regex("\nvumintro-mod: big.mod: too big for the PC: its patterns "
                                                      "and samples need ([0-9]+) KB of memory, and the PC's 640 KB "
                                                      "leave ([0-9]+) KB free for them after the program and its "
                                                      "sound buffers\n$"))) << err;
    EXPECT_EQ(std::stoul(said[1]), (kilobytes(big) * 16 + 1023) / 1024);
    // The free figure holds: a module just within it plays, one just past it does not.
    const unsigned free_paragraphs = unsigned(std::stoul(said[2])) * 64;
    std::vector<unsigned> fits(8, 0x7FFF);
    fits.push_back((free_paragraphs - kilobytes(fits) - 2) * 8);
    write_module("fits.mod", fits);
    EXPECT_EQ(run(mod + " fits.mod --ticks 1 --raw /dev/null").status, 0);
    std::vector<unsigned> past = fits;
    past.back() += 2 * 64 * 8;  // 2 KB more: past the rounding of the free figure
    write_module("past.mod", past);
    EXPECT_EQ(run(mod + " past.mod --ticks 1 --raw /dev/null").status, 1);
    fs::remove(dir / "big.mod");
    fs::remove(dir / "fits.mod");
    fs::remove(dir / "past.mod");
    expect_only({});
}

// With no output named and no sound device, vumintro-mod says what to add.
TEST_F(CommandLine, NoSoundDeviceSaysWhatToAdd) {
    struct Row {
        std::string words;
        int status;
        std::string says;
    } rows[] = {
        {"", 2, "no sound device to play on (Audio target 'none' not available); to render to a file instead, add "
                "--wav OUT or --raw OUT\n"},
        {" --play", 1, "no sound device to play on (Audio target 'none' not available)\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.words);
        Result got = run("SDL_AUDIODRIVER=none " + mod + " tune.mod" + r.words);
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.err, "vumintro-mod: " + r.says);
        EXPECT_EQ(got.out, "");
    }
    // ALSA without a device (a configuration that names none) prints lines of
    // its own; the user gets only this program's one.
    Result alsa = run("ALSA_CONFIG_PATH=/dev/null SDL_AUDIODRIVER=alsa " + mod + " tune.mod --play");
    EXPECT_EQ(alsa.status, 1);
    EXPECT_EQ(alsa.err.rfind("vumintro-mod: no sound device to play on (", 0), 0u) << alsa.err;
    EXPECT_EQ(std::count(alsa.err.begin(), alsa.err.end(), '\n'), 1) << alsa.err;
    expect_only({});
}

// SDL is loaded only to play: where it cannot be loaded a rendering goes
// on, and playing says why there is no sound. A file in SDL's name that
// is no library stands in for a broken or missing SDL.
TEST_F(CommandLine, RendersWithoutSdlAndSaysWhyItCannotPlay) {
    const std::string no_sdl = "LD_LIBRARY_PATH=nosdl ";
    Result render = run(no_sdl + mod + " tune.mod --seconds 1 --raw out.raw",
                        "mkdir nosdl && echo x > nosdl/libSDL2-2.0.so.0");
    EXPECT_EQ(render.status, 0) << render.err;
    ASSERT_EQ(run(mod + " tune.mod --seconds 1 --raw with.raw").status, 0);
    EXPECT_EQ(test::read_text(dir / "out.raw"), test::read_text(dir / "with.raw"));
    Result play = run(no_sdl + mod + " tune.mod --play");
    EXPECT_EQ(play.status, 1);
    EXPECT_EQ(play.err, "vumintro-mod: no sound device to play on (nosdl/libSDL2-2.0.so.0: file too short)\n");
    expect_only({"nosdl", "nosdl/libSDL2-2.0.so.0", "out.raw", "with.raw"});
}

// Waits (bounded) until `done` holds; false on timeout.
template <typename Condition>
bool wait_until(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// A partial file of this run in `dir` with more than `bytes` in it.
bool partial_file_larger_than(const fs::path& dir, uintmax_t bytes) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().filename().string().find(".partial-") != std::string::npos && e.file_size(ec) > bytes)
            return true;
    return false;
}

TEST_F(CommandLine, AStopSignalMidRunRemovesEveryOutput) {
    struct Row {
        std::string program;
        std::vector<std::string> words;
        int signal;
        bool while_muxing = false;  // sent while ffmpeg adds the sound to the video
    } rows[] = {
        {VUMINTRO_RECORD, {"--frames", "6000000", "--wav", "keep.wav", "--png-dir", "frames"}, SIGTERM},
        {VUMINTRO_RECORD, {"--frames", "6000000", "--wav", "t.wav", "--trace-ports", "p.txt"}, SIGINT},
        {VUMINTRO_RECORD, {"--frames", "6000000", "--wav", "t.wav"}, SIGHUP},
        {VUMINTRO_RECORD, {"--frames", "6000000", "--wav", "t.wav", "--video", "v.mp4"}, SIGINT},
        {VUMINTRO_RECORD, {"--frames", "5", "--video", "keep.wav"}, SIGINT, true},
        {VUMINTRO_MOD, {"tune.mod", "--seconds", "86400", "--raw", "t.raw", "--wav", "keep.wav"}, SIGTERM},
        // Every signal that ends a process by default ends a run through its teardown.
        {VUMINTRO_RECORD, {"--frames", "6000000", "--wav", "t.wav"}, SIGUSR1},
        {VUMINTRO_RECORD, {"--frames", "6000000", "--wav", "t.wav", "--png-dir", "frames"}, SIGALRM},
        {VUMINTRO_RECORD, {"--frames", "6000000", "--wav", "t.wav"}, SIGXCPU},  // no core file either
        {VUMINTRO_MOD, {"tune.mod", "--seconds", "86400", "--wav", "t.wav"}, SIGUSR1},
        {VUMINTRO_MOD, {"tune.mod", "--seconds", "86400", "--raw", "t.raw"}, SIGQUIT},
    };
    // The runs' private folders (the PC's disk, the video's own files) go too.
    const fs::path tmp = dir.string() + ".tmp";
    fs::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    // An ffmpeg that takes the frames and then muxes until it is ended,
    // saying its process id in `muxing` when it starts to.
    const fs::path fake = dir.string() + ".bin", muxing = dir.string() + ".muxing";
    fs::create_directory(fake);
    std::ofstream(fake / "ffmpeg") << "#!/bin/sh\nfor a; do last=$a; done\n"
                                      "case \" $* \" in *\" rawvideo \"*) cat > /dev/null; : > \"$last\"; exit 0;; esac\n"
                                      "echo $$ > '" << muxing.string() << ".new' && mv '" << muxing.string() << ".new' '"
                                   << muxing.string() << "'\nexec sleep 600\n";
    fs::permissions(fake / "ffmpeg", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program + " " + std::to_string(r.signal) + (r.while_muxing ? " while muxing" : ""));
        if (std::find(r.words.begin(), r.words.end(), "--video") != r.words.end() && !have_ffmpeg() &&
            !r.while_muxing)
            continue;
        setenv("PATH", (r.while_muxing ? fake.string() + ":" + path : path).c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(r.program.c_str())};
        for (const std::string& w : r.words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = dir.string() + ".err";
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        // Each signal as a terminal's process gets it, whatever this process ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // Mid-run: the sound is flowing into a partial file, or ffmpeg muxes.
        if (r.while_muxing) EXPECT_TRUE(wait_until([&] { return fs::exists(muxing); }));
        else EXPECT_TRUE(wait_until([&] { return partial_file_larger_than(dir, 100000); }));
        kill(pid, r.signal);
        int status = 0;
        const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            if (fs::exists(muxing)) kill(pid_t(std::stol(test::read_text(muxing))), SIGKILL);
        }
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == r.signal) << status;
        const std::string said = test::read_text(err);
        fs::remove(err);
        EXPECT_NE(said.find(std::string("stopped by SIG")), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        expect_only({});
        EXPECT_TRUE(wait_until([&] { return fs::is_empty(tmp); }));  // the disk's cleaner may lag
        if (r.while_muxing) {
            EXPECT_NE(kill(pid_t(std::stol(test::read_text(muxing))), 0), 0);  // ffmpeg was ended, not left running
            fs::remove(muxing);
        }
    }
    setenv("PATH", path.c_str(), 1);
    unsetenv("TMPDIR");
    fs::remove_all(tmp);
    fs::remove_all(fake);
}

// vumintro-mod playing in a terminal of its own (a pty), its sound going
// to SDL's disk driver; what it shows is read as it comes.
class PlayingTerminal {
public:
    PlayingTerminal(const fs::path& dir, std::vector<std::string> words) : sound_(dir.string() + ".sound") {
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ != 0) return;
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", sound_.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(VUMINTRO_MOD)};
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(VUMINTRO_MOD, argv.data());
        _exit(127);
    }
    ~PlayingTerminal() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) close(terminal_);
        fs::remove(sound_);
    }
    bool started() const { return pid_ > 0; }
    void type(const std::string& keys) {
        EXPECT_EQ(write(terminal_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // Reads what the player shows for up to 100 ms.
    void read_screen() {
        pollfd p{terminal_, POLLIN, 0};
        char bytes[4096];
        if (poll(&p, 1, 100) == 1) {
            const ssize_t n = read(terminal_, bytes, sizeof bytes);
            if (n > 0) screen.append(bytes, size_t(n));
        }
    }
    // The progress line as it stands: the text after the last CR, without
    // the erase that may start it.
    std::string progress() const {
        const size_t cr = screen.rfind('\r');
        std::string line = cr == std::string::npos ? "" : screen.substr(cr + 1);
        return line.rfind("\x1b[K", 0) == 0 ? line.substr(3) : line;
    }
    // The playing time of the last progress line, in seconds; -1 before one.
    double seconds_played() const {
        static const std::regex time(R"(order +\d+ +row +\d+ +(\d+\.\d+) s)");
        double seconds = -1.0;
        for (auto m = std::sregex_iterator(screen.begin(), screen.end(), time); m != std::sregex_iterator(); ++m)
            seconds = std::stod((*m)[1].str());
        return seconds;
    }
    // Waits (bounded) until `done` holds of what is shown.
    template <typename Condition>
    bool shows(Condition done) {
        return wait_until([&] {
            read_screen();
            return done();
        });
    }
    bool plays_past(double seconds) {
        return shows([&] { return seconds_played() > seconds; });
    }
    // Waits for the end; its exit status, or -1.
    int exit_status() {
        int status = -1;
        if (!shows([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool terminal_given_back() const {
        termios after{};
        return tcgetattr(terminal_, &after) == 0 && (after.c_lflag & ECHO) && (after.c_lflag & ICANON);
    }

    std::string screen;

private:
    int terminal_ = -1;
    pid_t pid_ = -1;
    std::string sound_;
};

// vumintro-mod playing at a terminal: q or a lone Esc stops it with status
// 0, an arrow or function key (which also starts with Esc) does not stop
// it, and the terminal gets its echo and line editing back.
TEST_F(CommandLine, PlayingStopsOnQOrEscAndGivesTheTerminalBack) {
    struct Row {
        std::string first;  // typed while playing; must not stop it
        std::string quit;
    } rows[] = {
        {"", "q"},
        {"\x1b[A\x1bOP\x1b[15~", "\x1b"},  // up arrow, F1, F5, then Esc
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.quit == "q" ? "q" : "Esc");
        PlayingTerminal t(dir, {"tune.mod", "--loop"});
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.plays_past(0.5)) << t.screen;
        EXPECT_NE(t.screen.find("autoinit mode\r\ntitle: "), std::string::npos) << "the facts on a line of their own: " << t.screen;
        if (!r.first.empty()) {
            t.type(r.first);
            EXPECT_TRUE(t.plays_past(t.seconds_played() + 1)) << t.screen;  // it read them, and plays on
        }
        t.type(r.quit);
        EXPECT_EQ(t.exit_status(), 0) << t.screen;
        EXPECT_TRUE(t.terminal_given_back());
    }
    expect_only({});
}

// The keys while playing, each seen in what the terminal shows: a module
// of three orders of 64 rows at speed 31 (about 38 s an order).
TEST_F(CommandLine, PlayingAnswersTheKeysAsTheTableSays) {
    test::ModuleFile m;
    m.samples.push_back({512, 64, 0, 512, std::vector<uint8_t>(1024, 0x40)});
    m.song_length = 3;
    for (uint8_t i = 0; i < 3; ++i) m.orders[i] = i;
    m.at(0, 0, 0) = {1, 428, 0xF, 31};
    m.at(2, 0, 0) = {};
    const std::vector<uint8_t> bytes = m.bytes();
    test::write_bytes(dir / "slow.mod", bytes);
    {
        PlayingTerminal t(dir, {"slow.mod"});
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.plays_past(0.2)) << t.screen;
        // The card's message (standard error) ends its line before the facts (standard output).
        EXPECT_NE(t.screen.find("autoinit mode\r\ntitle: "), std::string::npos) << t.screen;
        struct Step {
            const char* keys;
            std::function<bool(const PlayingTerminal&)> shown;
        } steps[] = {
            {"2", [](const auto& t) { return t.progress().find("muted 2") != std::string::npos; }},
            {"4", [](const auto& t) { return t.progress().find("muted 2 4") != std::string::npos; }},
            {"2", [](const auto& t) { return t.progress().find("  muted 4\x1b") != std::string::npos; }},
            {"0", [](const auto& t) { return t.progress().find("order   0") == 0 && t.progress().find("muted") == std::string::npos; }},
            {"\x1b[C", [](const auto& t) { return t.progress().find("order   1  row  0") == 0; }},
            {"\x1b[C\x1b[C", [](const auto& t) { return t.progress().find("order   2  row  0") == 0; }},
            {"\x1b[D", [](const auto& t) { return t.progress().find("order   1") == 0 && t.seconds_played() >= 38; }},
            {"-", [](const auto& t) { return t.screen.find("volume 90 %") != std::string::npos; }},
            {"+", [](const auto& t) { return t.screen.find("volume 100 %") != std::string::npos; }},
            {"h", [](const auto& t) { return t.screen.find("keys: space or p pause") != std::string::npos; }},
            {" ", [](const auto& t) { return t.progress().find("paused") == 0; }},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.keys);
            t.type(s.keys);
            EXPECT_TRUE(t.shows([&] { return s.shown(t); })) << t.screen;
        }
        // Paused, the time stands still; p plays on from there.
        const double paused_at = t.seconds_played();
        for (int i = 0; i < 5; ++i) t.read_screen();
        EXPECT_EQ(t.progress().find("paused"), 0u) << t.screen;
        t.type("p");
        EXPECT_TRUE(t.shows([&] { return t.progress().find("order") == 0; })) << t.screen;
        EXPECT_LT(t.seconds_played(), paused_at + 0.2);
        EXPECT_TRUE(t.plays_past(paused_at + 0.5)) << t.screen;
        t.type("q");
        EXPECT_EQ(t.exit_status(), 0) << t.screen;
    }
    fs::remove(dir / "slow.mod");
    expect_only({});
}

}  // namespace
