// Palette, frame buffers, retrace wait and present.
#include <cstdio>
#include <string>
#include <vector>

#include "pc/ports.h"
#include "screen_fixture.h"
#include "tests/support/port_capture.h"

namespace {

// The program's port writes while `action` runs, from the machine's trace.
template <typename F>
test::Traffic port_writes(machine::Machine& pc, F action) {
    test::PortCapture capture;
    capture.start(pc);
    action();
    test::Traffic writes;
    for (const test::PortAccess& a : capture.stop())
        if (a.out) writes.push_back(a);
    return writes;
}

TEST_F(ScreenTest, PaletteGoesToTheDacFromIndexZeroAsStored) {
    pc_.vga().load_default_palette();
    test::Traffic writes = port_writes(pc_, load_palette);
    ASSERT_EQ(writes.size(), 1u + 768u);
    EXPECT_EQ(writes[0].port, 0x3C8u);
    EXPECT_EQ(writes[0].value, 0u);
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(writes[1 + i].port, 0x3C9u) << i;
        ASSERT_EQ(writes[1 + i].value, palette_image[i]) << i;  // stored bytes, unchanged
    }
    EXPECT_EQ(writes[1 + 65 * 3].value, 250u);
    EXPECT_EQ(writes[1 + 65 * 3 + 2].value, 210u);
    EXPECT_EQ(writes[1 + 68 * 3].value, 205u);
}

TEST_F(ScreenTest, PaletteAsTheDacShowsIt) {
    load_palette();
    struct Case {
        int index;
        u8 r, g, b;
    } cases[] = {
        {0, 0, 0, 0},      // ramp's white turned black: the background
        {1, 62, 62, 62},   // ramp
        {63, 0, 0, 0},     // ramp's end
        {64, 0, 0, 0},     {65, 58, 58, 18}, {66, 63, 0, 0},   {67, 56, 56, 32},
        {68, 13, 5, 63},   // 205, 133, 63 seen through six bits
        {69, 0, 63, 63},   {70, 22, 5, 20},  {71, 56, 7, 15},
        {72, 0, 0, 0},     {255, 0, 0, 0},   // never drawn: black
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc_.vga().dac(c.index, 0), c.r) << c.index;
        EXPECT_EQ(pc_.vga().dac(c.index, 1), c.g) << c.index;
        EXPECT_EQ(pc_.vga().dac(c.index, 2), c.b) << c.index;
    }
    for (int i = 1; i < 64; ++i) EXPECT_EQ(pc_.vga().dac(i, 0), 63 - i) << i;
}

// The DAC's 768 components read back through its read index and data port.
std::vector<u8> dac_through_ports() {
    pc::out8(vga::dac_read_index, 0);
    std::vector<u8> dac(768);
    for (u8& c : dac) c = pc::in8(vga::dac_data);
    return dac;
}

TEST_F(ScreenTest, APaletteAssetIsWhatTheDacGetsAndNoPaletteLeavesTheProgramsOwn) {
    std::vector<u8> own(768);
    for (size_t i = 0; i < own.size(); ++i) own[i] = static_cast<u8>((i * 37 + i / 3) % 64);
    AssetBytes assets[asset_block::asset_count] = {};
    assets[size_t(AssetId::palette)] = {own.data(), 768};
    std::vector<u8> block(asset_block::size_for(assets));
    asset_block::write_block(assets, 0, block.data());
    pc_.set_asset_block(block);
    load_palette();
    EXPECT_EQ(dac_through_ports(), own);

    std::vector<u8> program_own(768);
    build_palette(program_own.data());
    assets[size_t(AssetId::palette)] = {nullptr, 0};
    block.assign(asset_block::size_for(assets), 0);
    asset_block::write_block(assets, 0, block.data());
    pc_.set_asset_block(block);
    load_palette();
    std::vector<u8> dac = dac_through_ports();
    for (size_t i = 0; i < dac.size(); ++i) ASSERT_EQ(dac[i], program_own[i] & 63) << i;
    EXPECT_EQ(dac[65 * 3], 58);  // 250 through six bits: the colours of PaletteAsTheDacShowsIt
}

TEST_F(ScreenTest, PresentCopiesTheBackBufferAndLeavesItZero) {
    for (u32 i = 0; i < frame_bytes; ++i) back()[i] = static_cast<u8>(i * 7 + i / 320);
    std::vector<u8> composed(back(), back() + frame_bytes);
    present_frame();
    std::span<const u8> screen = pc_.screen();
    ASSERT_EQ(screen.size(), frame_bytes);
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), composed.begin()));
    EXPECT_TRUE(back_all(0));
}

TEST_F(ScreenTest, EmptyFrameShowsAllBlack) {
    load_palette();
    std::memset(back(), 9, frame_bytes);
    clear_buffer(back_buffer);
    present_frame();
    for (u8 index : pc_.screen()) {
        ASSERT_EQ(pc_.vga().dac(index, 0) | pc_.vga().dac(index, 1) | pc_.vga().dac(index, 2), 0);
    }
}

TEST_F(ScreenTest, ClearBufferZeroesOnlyItsBlock) {
    std::memset(back(), 5, frame_bytes);
    std::memset(ring(), 5, frame_bytes);
    clear_buffer(crawl_texture);
    EXPECT_TRUE(back_all(5));
    for (u32 i = 0; i < frame_bytes; ++i) ASSERT_EQ(ring()[i], 0) << i;
}

TEST_F(ScreenTest, RetraceWaitEndsAtTheStartOfARetrace) {
    using machine::Vga;
    // Before a retrace, and inside one: the wait never ends mid-retrace.
    for (machine::Time start : {Vga::retrace_start(2) - 3 * machine::millisecond,
                                Vga::retrace_start(2) + 20 * machine::microsecond}) {
        pc_.advance_to(start);
        wait_vertical_retrace();
        machine::Time expected = start < Vga::retrace_start(2) ? Vga::retrace_start(2)
                                                                : Vga::retrace_start(3);
        EXPECT_GE(pc_.now(), expected);
        EXPECT_LT(pc_.now(), expected + 2 * machine::access_cost);
    }
}

}  // namespace
