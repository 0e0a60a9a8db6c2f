// Running a program: the PSP's command tail, int 21h 4Ch from any depth,
// the console and the text screen, and the CP866 decoding hosts use.
#include <gtest/gtest.h>

#include <set>

#include "machine/cp866.h"
#include "machine/machine.h"

namespace {
std::string seen_tail;

void copy_tail() {
    pc::far_a.set(pc::psp_segment());
    u8 length = pc::far_a.read8(0x80);
    seen_tail.clear();
    for (u16 i = 0; i <= length; ++i) seen_tail += char(pc::far_a.read8(u16(0x81 + i)));
}

TEST(Program, CommandTailInThePsp) {
    struct Case {
        std::string tail;
        std::string expected;  // bytes from 81h, the closing CR included
    };
    const Case cases[] = {
        {"", "\r"},
        {" nosound", " nosound\r"},
        {" \t", " \t\r"},
        {std::string(200, 'x'), std::string(126, 'x') + "\r"},  // DOS's 126-byte limit
    };
    for (const Case& c : cases) {
        machine::Machine m;
        EXPECT_EQ(m.run(copy_tail, c.tail), 0);
        EXPECT_EQ(seen_tail, c.expected);
    }
}

[[noreturn]] void exit_deep(int depth) {
    if (depth == 0) pc::dos_exit(42);
    exit_deep(depth - 1);
}
bool after_exit = false;
void nested_exit() {
    exit_deep(10);
    after_exit = true;
}
void returns_normally() {}

TEST(Program, ExitFromAnyDepthGivesItsCode) {
    machine::Machine m;
    EXPECT_EQ(m.run(nested_exit, ""), 42);
    EXPECT_FALSE(after_exit);
    EXPECT_EQ(m.run(returns_normally, ""), 0);
}

u16 open_handle = 0;
void exit_with_open_file() {
    open_handle = pc::dos_create_file("exit-open.tmp", 0).ax;
    pc::dos_exit(3);
}

TEST(Program, ExitClosesFiles) {
    machine::Machine m(machine::MachineConfig{640, false, testing::TempDir()});
    EXPECT_EQ(m.run(exit_with_open_file, ""), 3);
    EXPECT_TRUE(pc::dos_close_file(open_handle).carry);  // DOS closed it at the end
    pc::dos_delete_file("exit-open.tmp");
}

void print(const char* text) {
    for (const char* p = text; *p; ++p) pc::bios_teletype(u8(*p), 0, 7);
}

TEST(Program, TeletypeToConsoleAndTextScreen) {
    machine::Machine m;
    std::string sunk;
    m.set_console_sink([&](u8 c) { sunk += char(c); });
    pc::bios_set_video_mode(0x03);
    print("ab\x07" "c\bX\r\nline two\rL");
    EXPECT_EQ(m.console(), "ab\x07" "c\bX\r\nline two\rL");
    EXPECT_EQ(sunk, m.console());
    EXPECT_EQ(m.text_screen().line(0), "abX");
    EXPECT_EQ(m.text_screen().line(1), "Line two");
    EXPECT_EQ(m.text_screen().cursor_row(), 1);
    EXPECT_EQ(m.text_screen().cursor_column(), 1);
}

TEST(Program, TextScreenWrapsAndScrolls) {
    machine::Machine m;
    for (int row = 0; row < 30; ++row) {
        print(("row " + std::to_string(row)).c_str());
        print("\r\n");
    }
    EXPECT_EQ(m.text_screen().line(0), "row 6");
    EXPECT_EQ(m.text_screen().line(23), "row 29");
    EXPECT_EQ(m.text_screen().line(24), "");
    print(std::string(85, '-').c_str());  // 80 fill row 24, 5 wrap onto a new row
    EXPECT_EQ(m.text_screen().line(23), std::string(80, '-'));
    EXPECT_EQ(m.text_screen().line(24), "-----");
}

TEST(Program, ModeSetClearsScreens) {
    machine::Machine m;
    print("left over");
    pc::bios_set_video_mode(0x13);
    EXPECT_EQ(m.video_mode(), 0x13);
    pc::far_a.set(0xA000);
    pc::far_a.write8(100, 5);
    print("unseen");  // graphics mode: the console only
    pc::bios_set_video_mode(0x13);
    EXPECT_EQ(m.screen()[100], 0);
    EXPECT_EQ(m.vga().dac(15, 0), 63);  // the BIOS palette: white at 15
    pc::bios_set_video_mode(0x03);
    EXPECT_EQ(m.text_screen().line(0), "");
    EXPECT_EQ(m.console(), "left overunseen");
}

TEST(Cp866, DecodesTheWholeUpperHalf) {
    struct Case {
        std::string cp866;
        std::string utf8;
    };
    const Case cases[] = {
        {"\x8D\xA5 \xE5\xA2\xA0\xE2\xA0\xA5\xE2 \xAF\xA0\xAC\xEF\xE2\xA8", "Не хватает памяти"},
        {"\x80\x9F\xA0\xAF\xE0\xEF", "АЯапря"},
        {"\xF0\xF1\xFC\xFF", "Ёё№\u00A0"},
        {"\xB0\xC4\xDB\xDF", "░─█▀"},
        {"plain\r\n", "plain\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(machine::cp866_to_utf8(c.cp866), c.utf8);
    std::set<std::string> distinct;
    for (int b = 0x80; b < 0x100; ++b) {
        std::string one = machine::cp866_to_utf8(std::string(1, char(b)));
        EXPECT_GE(one.size(), 2u) << b;  // never passed through as a raw byte
        distinct.insert(one);
    }
    EXPECT_EQ(distinct.size(), 128u);
}
}  // namespace
