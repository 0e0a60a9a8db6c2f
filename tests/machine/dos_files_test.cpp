// DOS files on host files: handles, error codes, truncation, short reads,
// seeks, deletion and a directory nobody may write to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>
#include <utility>

#include "machine/machine.h"
#include "tests/support/directory_listing.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"

namespace {
namespace fs = std::filesystem;
using namespace machine::dos_error;

class DosFiles : public testing::Test {
protected:
    void SetUp() override {
        m = std::make_unique<machine::Machine>(machine::MachineConfig{640, false, dir.string()});
    }
    void TearDown() override {
        m.reset();
        fs::permissions(dir, fs::perms::owner_all);  // for the test that took it away
    }
    void write_host(const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string read_host(const char* name) { return test::read_text(dir / name); }
    TemporaryDirectory scratch{"vum-files"};
    const fs::path& dir = scratch.path();
    std::unique_ptr<machine::Machine> m;
};

TEST_F(DosFiles, CreateTruncatesWriteReadShortAndSeek) {
    write_host("vum.mod", "old contents that must go");
    pc::DosResult h = pc::dos_create_file("vum.mod", 0);
    ASSERT_FALSE(h.carry);
    EXPECT_EQ(h.ax, 5);  // the first handle after the five standard devices
    EXPECT_EQ(pc::dos_write_file(h.ax, "abcdef", 6).ax, 6);
    EXPECT_FALSE(pc::dos_close_file(h.ax).carry);
    EXPECT_EQ(read_host("vum.mod"), "abcdef");

    pc::DosResult r = pc::dos_open_file("vum.mod", 0);
    ASSERT_FALSE(r.carry);
    char buffer[16] = {};
    EXPECT_EQ(pc::dos_read_file(r.ax, buffer, 4).ax, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(pc::dos_read_file(r.ax, buffer, 16).ax, 2);  // short at the end
    EXPECT_EQ(pc::dos_read_file(r.ax, buffer, 16).ax, 0);
    pc::DosSeekResult s = pc::dos_seek_file(r.ax, 1, 0);
    EXPECT_FALSE(s.carry);
    EXPECT_EQ(s.position, 1u);
    EXPECT_EQ(pc::dos_seek_file(r.ax, u32(-2), 2).position, 4u);  // signed from the end
    EXPECT_EQ(pc::dos_read_file(r.ax, buffer, 16).ax, 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    pc::DosResult w = pc::dos_write_file(r.ax, "x", 1);  // opened for reading only
    EXPECT_TRUE(w.carry);
    EXPECT_EQ(w.ax, access_denied);
    pc::dos_close_file(r.ax);
}

TEST_F(DosFiles, ErrorsCarryDosCodes) {
    fs::create_directories(dir / "sub");
    struct Case {
        const char* what;
        pc::DosResult result;
        u16 code;
    };
    const Case cases[] = {
        {"open missing", pc::dos_open_file("none.mod", 0), file_not_found},
        {"open in missing dir", pc::dos_open_file("nodir\\x.mod", 0), path_not_found},
        {"open a directory", pc::dos_open_file("sub", 0), access_denied},
        {"climb out", pc::dos_open_file("..\\x", 0), path_not_found},
        {"bad access mode", pc::dos_open_file("sub", 7), invalid_access_code},
        {"delete missing", pc::dos_delete_file("none.mod"), file_not_found},
        {"close unopened", pc::dos_close_file(9), invalid_handle},
        {"read unopened", pc::dos_read_file(19, nullptr, 1), invalid_handle},
        {"handle past the table", pc::dos_close_file(200), invalid_handle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.result.carry);
        EXPECT_EQ(c.result.ax, c.code);
    }
}

TEST_F(DosFiles, HandlesRunOut) {
    write_host("a", "");
    int opened = 0;
    pc::DosResult r{};
    while (!(r = pc::dos_open_file("a", 0)).carry) ++opened;
    EXPECT_EQ(opened, 15);  // handles 5..19
    EXPECT_EQ(r.ax, too_many_open_files);
    pc::dos_close_file(12);
    EXPECT_EQ(pc::dos_open_file("a", 0).ax, 12);  // the lowest free handle again
}

TEST_F(DosFiles, DeleteAndSubdirectories) {
    fs::create_directories(dir / "sub");
    pc::DosResult h = pc::dos_create_file("C:\\SUB\\..", 0);
    EXPECT_TRUE(h.carry);
    h = pc::dos_create_file("sub\\t.bin", 0);
    ASSERT_FALSE(h.carry);
    pc::dos_close_file(h.ax);
    EXPECT_TRUE(fs::exists(dir / "sub" / "t.bin"));
    EXPECT_FALSE(pc::dos_delete_file("sub\\t.bin").carry);
    EXPECT_FALSE(fs::exists(dir / "sub" / "t.bin"));
}

TEST_F(DosFiles, ReadOnlyDirectoryRefusesCreate) {
    write_host("keep.mod", "x");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    pc::DosResult r = pc::dos_create_file("vum.mod", 0);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, access_denied);
    EXPECT_TRUE(pc::dos_delete_file("keep.mod").carry);
    EXPECT_FALSE(fs::exists(dir / "vum.mod"));
}

// A file is read from the host ahead of the program, in pieces; the
// program sees the file as it stands all the same: reads of a few bytes,
// a seek from the current position, a write through another handle over
// bytes already read ahead, a read longer than a piece, a create that
// empties the file under the open handle.
TEST_F(DosFiles, ReadsAheadButSeesTheFileAsItStands) {
    std::string bytes(20000, ' ');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i * 7 % 26);
    write_host("t", bytes);
    u16 r = pc::dos_open_file("t", 0).ax, w = pc::dos_open_file("t", 1).ax;
    char b[16];
    auto read = [&](u16 count) {
        u16 n = pc::dos_read_file(r, b, count).ax;
        return std::string(b, n);
    };
    EXPECT_EQ(read(4), bytes.substr(0, 4));
    EXPECT_EQ(read(4), bytes.substr(4, 4));
    EXPECT_EQ(pc::dos_seek_file(r, 100, 1).position, 108u);
    EXPECT_EQ(read(3), bytes.substr(108, 3));
    pc::dos_seek_file(w, 111, 0);
    EXPECT_EQ(pc::dos_write_file(w, "XYZ", 3).ax, 3);
    EXPECT_EQ(read(5), "XYZ" + bytes.substr(114, 2));
    std::string big(12000, ' ');
    EXPECT_EQ(pc::dos_read_file(r, big.data(), 12000).ax, 12000);
    EXPECT_EQ(big, bytes.substr(116, 12000));
    EXPECT_EQ(pc::dos_seek_file(r, 0, 1).position, 12116u);
    EXPECT_EQ(read(2), bytes.substr(12116, 2));
    pc::dos_close_file(w);
    pc::dos_close_file(pc::dos_create_file("t", 0).ax);
    EXPECT_EQ(read(16), "");
    pc::dos_close_file(r);
}

TEST_F(DosFiles, ZeroByteWriteTruncatesAtPosition) {
    write_host("t", "0123456789");
    u16 h = pc::dos_open_file("t", 2).ax;
    pc::dos_seek_file(h, 4, 0);
    EXPECT_FALSE(pc::dos_write_file(h, "", 0).carry);
    pc::dos_close_file(h);
    EXPECT_EQ(read_host("t"), "0123");
}

TEST_F(DosFiles, FarReadLandsInMemoryAndWrapsAtTheTop) {
    write_host("t", "ABCDEFGH");
    u16 h = pc::dos_open_file("t", 0).ax;
    u16 block = pc::dos_allocate_memory(1).ax;
    EXPECT_EQ(pc::dos_read_file_far(h, pc::FarAddress{3, block}, 4).ax, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->memory()) + (u32(block) << 4) + 3, 4),
              "ABCD");
    // FFFF:FFFE is 0x10FFEE: past the top, the bytes wrap to 0FFEEh.
    EXPECT_EQ(pc::dos_read_file_far(h, pc::FarAddress{0xFFFE, 0xFFFF}, 4).ax, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->memory()) + 0xFFEE, 4), "EFGH");
}
TEST_F(DosFiles, CreateNewRefusesATakenNameAndCreateUniqueMakesFreshNames) {
    write_host("vum.mod", "the user's");
    pc::DosResult taken = pc::dos_create_new_file("vum.mod", 0);
    EXPECT_TRUE(taken.carry);
    EXPECT_EQ(taken.ax, file_exists);
    EXPECT_EQ(read_host("vum.mod"), "the user's");

    fs::create_directories(dir / "sub");
    struct Case {
        const char* path;      // as the caller passes it
        const char* prefix;    // what stays before the made-up name
        fs::path directory;    // where the file appears
    };
    const Case cases[] = {
        {".\\", ".\\", dir},
        {"", "", dir},           // the current directory
        {"sub", "sub\\", dir / "sub"},  // the separator is added
        {"C:\\sub\\", "C:\\sub\\", dir / "sub"},  // a drive and a full path
    };
    std::string earlier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char path[32] = {};
        std::strcpy(path, c.path);
        pc::DosResult h = pc::dos_create_unique_file(path, 0);
        ASSERT_FALSE(h.carry);
        std::string name(path + std::strlen(c.prefix));
        EXPECT_EQ(std::string(path, std::strlen(c.prefix)), c.prefix);
        EXPECT_EQ(name.size(), 8u);
        EXPECT_NE(name, earlier);
        earlier = name;
        EXPECT_EQ(pc::dos_write_file(h.ax, "mine", 4).ax, 4);
        pc::dos_close_file(h.ax);
        EXPECT_EQ(read_host((c.directory / name).lexically_relative(dir).c_str()), "mine");
        EXPECT_FALSE(pc::dos_delete_file(path).carry);  // the full name reaches the file
        EXPECT_FALSE(fs::exists(c.directory / name));
    }
    char missing[32] = "nodir\\";
    EXPECT_EQ(pc::dos_create_unique_file(missing, 0).ax, path_not_found);
}
// What stands under the DOS name "vum.mod", and what each service makes of
// it: only a regular file is ever opened, nothing is followed out of the
// directory, and nothing blocks. Each service meets a fresh copy of the case.
TEST(DosFileSafety, EachServiceOnEachKindOfEntry) {
    constexpr u16 ok = 0;
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir, const fs::path& outside)> make;
        const char* name;  // the DOS name the services are given
        u16 open_read, open_write, create, create_new, remove;
    };
    auto file = [](const fs::path& p) { std::ofstream(p) << "the user's"; };
    const Case cases[] = {
        {"own file", [&](auto& d, auto&) { file(d / "vum.mod"); },
         "vum.mod", ok, ok, ok, file_exists, ok},
        {"link to a file outside", [&](auto& d, auto& o) { file(o / "secret"); fs::create_symlink(o / "secret", d / "vum.mod"); },
         "vum.mod", access_denied, access_denied, access_denied, file_exists, access_denied},
        {"dangling link", [](auto& d, auto& o) { fs::create_symlink(o / "made", d / "vum.mod"); },
         "vum.mod", access_denied, access_denied, access_denied, file_exists, access_denied},
        {"FIFO", [](auto& d, auto&) { ASSERT_EQ(mkfifo((d / "vum.mod").c_str(), 0644), 0); },
         "vum.mod", access_denied, access_denied, access_denied, file_exists, access_denied},
        {"directory", [](auto& d, auto&) { fs::create_directory(d / "vum.mod"); },
         "vum.mod", access_denied, access_denied, access_denied, file_exists, access_denied},
        {"read-only file", [&](auto& d, auto&) { file(d / "vum.mod"); fs::permissions(d / "vum.mod", fs::perms::owner_read); },
         "vum.mod", ok, access_denied, access_denied, file_exists, access_denied},
        {"read-only directory", [&](auto& d, auto&) { file(d / "vum.mod"); fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec); },
         "vum.mod", ok, ok, access_denied, file_exists, access_denied},
        {"new name in a read-only directory", [](auto& d, auto&) { fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec); },
         "vum.mod", file_not_found, file_not_found, access_denied, access_denied, file_not_found},
        {"linked directory on the way", [&](auto& d, auto& o) { file(o / "vum.mod"); fs::create_directory_symlink(o, d / "sub"); },
         "sub\\vum.mod", path_not_found, path_not_found, path_not_found, path_not_found, path_not_found},
    };
    using Service = std::function<pc::DosResult(const char*)>;
    const std::pair<const char*, Service> services[] = {
        {"3Dh read", [](const char* n) { return pc::dos_open_file(n, 0); }},
        {"3Dh write", [](const char* n) { return pc::dos_open_file(n, 1); }},
        {"3Ch", [](const char* n) { return pc::dos_create_file(n, 0); }},
        {"5Bh", [](const char* n) { return pc::dos_create_new_file(n, 0); }},
        {"41h", [](const char* n) { return pc::dos_delete_file(n); }},
    };
    for (const Case& c : cases) {
        const u16 expected[] = {c.open_read, c.open_write, c.create, c.create_new, c.remove};
        for (size_t s = 0; s < std::size(services); ++s) {
            SCOPED_TRACE(std::string(c.what) + ", " + services[s].first);
            ScratchDirectory dir("vum-safety"), outside("vum-outside");
            c.make(dir.path(), outside.path());
            const std::string outside_before = directory_listing(outside.path());
            {
                machine::Machine m(dir.config());
                pc::DosResult r = services[s].second(c.name);
                EXPECT_EQ(r.carry ? r.ax : ok, expected[s]);
            }
            EXPECT_EQ(directory_listing(outside.path()), outside_before);  // nothing outside changed
            fs::permissions(dir.path(), fs::perms::owner_all);
        }
    }
}

// Two machines in one directory: the second finds "vum.mod" taken, makes a
// file of its own, and each reads back what it wrote.
TEST(DosFileSafety, TwoRunsInOneDirectoryKeepTheirFilesApart) {
    ScratchDirectory dir("vum-two");
    machine::DosFiles first(dir.path().string(), [](u8) {}), second(dir.path().string(), [](u8) {});
    const machine::FileResult a = first.create_new("vum.mod", 0);
    ASSERT_FALSE(a.carry);
    const machine::FileResult taken = second.create_new("vum.mod", 0);
    EXPECT_TRUE(taken.carry);
    EXPECT_EQ(taken.value, file_exists);
    char unique[16] = ".\\";
    const machine::FileResult b = second.create_unique(unique, 0);
    ASSERT_FALSE(b.carry);
    first.write(u16(a.value), reinterpret_cast<const u8*>("first"), 5);
    second.write(u16(b.value), reinterpret_cast<const u8*>("second"), 6);
    first.close(u16(a.value));
    second.close(u16(b.value));
    using Run = std::tuple<machine::DosFiles*, const char*, const char*>;
    for (auto [files, name, bytes] : {Run{&first, "vum.mod", "first"}, Run{&second, unique, "second"}}) {
        const machine::FileResult h = files->open(name, 0);
        ASSERT_FALSE(h.carry);
        u8 back[16] = {};
        EXPECT_EQ(files->read(u16(h.value), back, sizeof back).value, std::strlen(bytes));
        EXPECT_STREQ(reinterpret_cast<const char*>(back), bytes);
        files->close(u16(h.value));
        EXPECT_FALSE(files->remove(name).carry);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}
}  // namespace
