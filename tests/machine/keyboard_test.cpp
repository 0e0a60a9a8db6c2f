// Keys: the controller's data port, IRQ 1 and the BIOS keyboard buffer.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace {
using ::keyboard_controller::data;
using ::keyboard_controller::status;
using ::pic::master_mask;

TEST(Keyboard, DataPortHoldsTheLastCode) {
    machine::Machine m;
    pc::out8(master_mask, 0x02);  // keyboard line masked, as during the show
    m.key(0x1E);
    m.key(0x01);  // overwrites: the controller holds one code
    EXPECT_EQ(pc::in8(status) & 1, 1);
    EXPECT_EQ(pc::in8(data), 0x01);
    EXPECT_EQ(pc::in8(status) & 1, 0);
    EXPECT_EQ(pc::in8(data), 0x01);  // reading does not consume it
    EXPECT_FALSE(pc::bios_key_waiting());
}

TEST(Keyboard, ReadHookDeliversBeforeTheNthRead) {
    machine::Machine m;
    pc::out8(master_mask, 0x02);
    m.keyboard().set_read_hook([&](unsigned n) {
        if (n == 3) m.key(0x01);
    });
    std::vector<u8> seen;
    for (int i = 0; i < 4; ++i) seen.push_back(pc::in8(data));
    EXPECT_EQ(seen, (std::vector<u8>{0, 0, 1, 1}));
}

TEST(Keyboard, BiosBufferFilledOnceUnmasked) {
    machine::Machine m;
    pc::out8(master_mask, 0x02);
    m.key(0x01);  // Esc make
    pc::in8(data);
    m.key(0x81);  // Esc break: the last code, and ignored by the BIOS
    pc::in8(0x300);
    EXPECT_FALSE(pc::bios_key_waiting());
    pc::out8(master_mask, 0x00);  // the one waiting request comes in now
    EXPECT_FALSE(pc::bios_key_waiting());  // it read the break code
    struct Case {
        std::vector<u8> codes;
        std::vector<u16> words;
    };
    const Case cases[] = {
        {{0x01, 0x81}, {0x011B}},                  // Esc
        {{0x1E, 0x9E, 0x1C}, {0x1E61, 0x1C0D}},    // a, Enter
        {{0x2A, 0x1E, 0xAA, 0x1E}, {0x1E41, 0x1E61}},  // Shift+a, then a
        {{0x3B, 0x48, 0x39}, {0x3B00, 0x4800, 0x3920}},  // F1, Up, Space
        {{0x1D, 0x38}, {}},                        // Ctrl and Alt alone: nothing
    };
    for (const Case& c : cases) {
        for (u8 code : c.codes) {
            m.key(code);
            pc::in8(0x300);
        }
        std::vector<u16> words;
        while (pc::bios_key_waiting()) words.push_back(pc::bios_read_key());
        EXPECT_EQ(words, c.words);
    }
    EXPECT_EQ(pc::bios_read_key(), 0);  // empty: no wait in this model
}

TEST(Keyboard, FullBufferDropsKeys) {
    machine::Machine m;
    for (int i = 0; i < 20; ++i) {
        m.key(0x1E);
        pc::in8(0x300);
    }
    int count = 0;
    while (pc::bios_key_waiting()) pc::bios_read_key(), ++count;
    EXPECT_EQ(count, 15);  // sixteen words, one always kept free
}
}  // namespace
