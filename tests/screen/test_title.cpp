// Bouncing title and banner.
#include <vector>

#include "assets/assets.h"
#include "screen/random_bytes.h"
#include "screen_fixture.h"

namespace {

// The picture rows 0..40 as one frame of title and banner should leave
// them on `background` (a cleared buffer unless given): the banner in
// `banner`, letter j's top row at tops[j], glyph bytes masked by the
// generator's values from `seed` on.
std::vector<u8> expected_top(const int (&tops)[9], u8 banner, u16 seed,
                             std::vector<u8> image = std::vector<u8>(41 * 320, 0)) {
    for (int r = 0; r < 6; ++r)
        for (int x = 0; x < 256; ++x)
            if (asset_banner_bitmap[r * 32 + x / 8] & (0x80 >> (x % 8)))
                image[(35 + r) * 320 + 32 + x] = banner;
    const int glyph_of_letter[9] = {0, 1, 2, 2, 3, 4, 5, 5, 6};
    u16 saved = random_state;
    random_state = seed;
    for (int j = 0; j < 9; ++j)
        for (int r = 0; r < 16; ++r)
            for (int b = 0; b < 3; ++b) {
                u8 bits = asset_title_glyphs[glyph_of_letter[j] * 48 + r * 3 + b] &
                          static_cast<u8>(next_random(255));
                for (int c = 0; c < 8; ++c)
                    if (bits & (0x80 >> c)) image[(tops[j] + r) * 320 + 22 + 32 * j + 8 * b + c] = 69;
            }
    random_state = saved;
    return image;
}

TEST_F(ScreenTest, TitleRowsFollowTheWave) {
    struct Case {
        u8 phase_before, phase_after;
        int tops[9];
    } cases[] = {
        {0, 1, {5, 12, 15, 9, 3, 1, 7, 13, 13}},   // the first frame
        {39, 0, {4, 11, 15, 10, 3, 1, 6, 12, 14}}, // phase wraps to 0 at the end value
        {4, 5, {9, 14, 12, 5, 0, 4, 11, 15, 10}},  // the fifth letter's steps wrap exactly to 0
    };
    for (const Case& c : cases) {
        wave_phase = c.phase_before;
        banner_colour = 1;
        random_state = 0x4D2E;
        clear_buffer(back_buffer);
        draw_title_and_banner();
        EXPECT_EQ(wave_phase, c.phase_after);
        EXPECT_EQ(banner_colour, 63);
        std::vector<u8> expected = expected_top(c.tops, 63, 0x4D2E);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), back())) << int(c.phase_before);
        for (u32 i = 41 * 320; i < frame_bytes; ++i) ASSERT_EQ(back()[i], 0) << i;
    }
}

// Every pixel under the title and banner different from both colours, so
// that a clear bit that overwrote its pixel shows.
TEST_F(ScreenTest, TitleAndBannerKeepThePixelsOfClearBits) {
    for (u32 i = 0; i < frame_bytes; ++i) back()[i] = static_cast<u8>(100 + i % 151);
    std::vector<u8> background(back(), back() + 41 * 320);
    random_state = 0xB00F;
    draw_title_and_banner();
    const int tops[9] = {5, 12, 15, 9, 3, 1, 7, 13, 13};
    std::vector<u8> expected = expected_top(tops, 63, 0xB00F, background);
    for (u32 i = 0; i < expected.size(); ++i) ASSERT_EQ(back()[i], expected[i]) << i;
    for (u32 i = 41 * 320; i < frame_bytes; ++i) ASSERT_EQ(back()[i], 100 + i % 151) << i;
}

// The generator's step as its description reads, on a 16-bit state.
u16 described_step(u16 s) {
    s = static_cast<u16>(s + 1234);
    u8 low = static_cast<u8>(s), high = static_cast<u8>(s >> 8);
    low ^= high;
    high = static_cast<u8>(high << 1 | high >> 7);
    s = static_cast<u16>((high << 8 | low) + 4321);
    low = static_cast<u8>(s), high = static_cast<u8>(s >> 8);
    low = static_cast<u8>(low >> 1 | low << 7);
    high ^= low;
    return static_cast<u16>(high << 8 | low);
}

// The byte forms of the generator and of its remainder, against the step
// as described and the plain remainder, for every state.
TEST(RandomBytes, StepAndRemainderMatchForEveryState) {
    for (u32 s = 0; s < 0x10000; ++s) {
        u16 state = static_cast<u16>(s);
        u8 low = static_cast<u8>(state), high = static_cast<u8>(state >> 8);
        ASSERT_EQ(random_bytes_mod255(low, high), state % 255) << s;
        random_step_bytes(low, high);
        ASSERT_EQ(high << 8 | low, described_step(state)) << s;
        ASSERT_EQ(random_step(state), described_step(state)) << s;
    }
}

TEST_F(ScreenTest, OneFrameTakes432RandomSteps) {
    random_state = 0x0101;
    draw_title_and_banner();
    u16 after = random_state;
    random_state = 0x0101;
    for (int i = 0; i < 432; ++i) next_random(255);
    EXPECT_EQ(after, random_state);
}

TEST_F(ScreenTest, BannerColourRampsAndNeverReachesZero) {
    for (int frame = 0; frame < 130; ++frame) {
        draw_title_and_banner();
        ASSERT_EQ(banner_colour, 63 - frame % 63) << frame;  // 63, 62, ..., 1, 63, ...
    }
}

TEST_F(ScreenTest, DrawBits8SetsOnlyTheSetBits) {
    struct Case {
        u8 bits;
        const char* row;  // '#' takes the colour, '.' keeps what was there
    } cases[] = {
        {0x00, "........"},  // a byte masked to 0 leaves the stars under it
        {0xFF, "########"},
        {0x81, "#......#"},  // bit 7 leftmost
        {0x2C, "..#.##.."},
    };
    pc::far_a.set(back_buffer);
    for (const Case& c : cases) {
        for (int x = 0; x < 10; ++x) pixel(x, 7) = 40;
        EXPECT_EQ(draw_bits8(c.bits, 69, 7 * 320 + 1), 7 * 320 + 9);
        EXPECT_EQ(pixel(0, 7), 40);
        EXPECT_EQ(pixel(9, 7), 40);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(pixel(1 + i, 7), c.row[i] == '#' ? 69 : 40) << c.row;
    }
}

}  // namespace
