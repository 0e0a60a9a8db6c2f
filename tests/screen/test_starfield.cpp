// Random generator and starfield.
#include <bitset>
#include <memory>

#include "screen_fixture.h"

namespace {

TEST_F(ScreenTest, RandomStatesFromZero) {
    const u16 expected[] = {0xC2DB, 0x05A5, 0x0A2F};
    for (u16 state : expected) {
        next_random(1);
        EXPECT_EQ(random_state, state);
    }
    random_state = 0;
    EXPECT_EQ(next_random(320), 0xC2DB % 320);  // the new state, reduced
}

TEST_F(ScreenTest, RandomStepPermutesAllStates) {
    auto seen = std::make_unique<std::bitset<65536>>();
    for (u32 s = 0; s < 65536; ++s) {
        random_state = static_cast<u16>(s);
        next_random(1);
        ASSERT_FALSE(seen->test(random_state)) << s;
        seen->set(random_state);
    }
}

TEST_F(ScreenTest, FirstSpawnFromZero) {
    spawn_star(0);
    EXPECT_EQ(stars[0].x, 123);  // C2DBh % 320 - 160
    EXPECT_EQ(stars[0].y, -55);  // 05A5h % 200 - 100
    EXPECT_EQ(stars[0].depth, 255);
    EXPECT_EQ(random_state, 0x05A5);  // two steps taken, the last one kept
    spawn_star(1);
    EXPECT_EQ(stars[1].x, -113);  // 0A2Fh % 320 - 160: the next spawn goes on from there
}

TEST_F(ScreenTest, ProjectionMatchesSignedDivision) {
    for (int centre : {0, 100, 160})
        for (int v = -255; v <= 255; ++v)
            for (int depth = 1; depth <= 255; ++depth)
                ASSERT_EQ(project_star(static_cast<i16>(v), static_cast<i16>(depth), static_cast<u16>(centre)),
                          static_cast<u16>(centre + v * 256 / depth))
                    << v << "/" << depth << " + " << centre;
}

void fill_stars(Star s) {
    for (Star& star : stars) star = s;
}

const u8 sprite_rows[4][4] = {
    {0x60, 0xF0, 0xF0, 0x60}, {0x40, 0x70, 0xE0, 0x20}, {0x60, 0x60, 0x00, 0x00}, {0x00, 0x60, 0x00, 0x00}};

TEST_F(ScreenTest, CentreStarLives128FramesThenRespawns) {
    fill_stars({0, 0, 255});
    for (int frame = 0; frame < 128; ++frame) {
        int depth = 255 - 2 * frame;
        u8 colour = static_cast<u8>(depth / 4);
        clear_buffer(back_buffer);
        draw_stars();
        ASSERT_EQ(stars[0].depth, depth - 2);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                bool set = sprite_rows[colour / 16][r] & (0x80 >> c);
                ASSERT_EQ(pixel(160 + c, 100 + r), set ? colour : 0) << "depth " << depth;
            }
    }
    EXPECT_EQ(stars[0].depth, -1);
    clear_buffer(back_buffer);
    draw_stars();
    EXPECT_TRUE(back_all(0));  // all respawned, none drawn
    EXPECT_EQ(stars[0].x, 123);
    EXPECT_EQ(stars[0].y, -55);
    EXPECT_EQ(stars[0].depth, 255);
}

TEST_F(ScreenTest, SpriteChangesWhereTheGreyCrossesAMultipleOf16) {
    // A spawned star only ever holds odd depths; these even ones sit on
    // both sides of each change of sprite.
    for (int depth : {62, 63, 64, 126, 127, 128, 190, 191, 192, 254, 255}) {
        fill_stars({0, 0, 0});  // spent: respawned, so undrawn this frame
        stars[0] = {0, 0, static_cast<i16>(depth)};
        clear_buffer(back_buffer);
        draw_stars();
        u8 colour = static_cast<u8>(depth / 4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                bool set = sprite_rows[colour / 16][r] & (0x80 >> c);
                ASSERT_EQ(pixel(160 + c, 100 + r), set ? colour : 0) << "depth " << depth;
            }
    }
}

TEST_F(ScreenTest, StarOutsideTheSpriteAreaIsRespawnedUndrawn) {
    struct Case {
        i16 x, y, depth;
        bool drawn;
    } cases[] = {
        {155, 0, 255, true},    // sx 315: last column a sprite fits
        {156, 0, 255, false},   // sx 316
        {-160, 0, 255, true},   // sx 0
        {0, 95, 255, true},     // sy 195
        {0, 96, 255, false},    // sy 196
        {0, -100, 255, true},   // sy 0
        {-100, 0, 101, false},  // sx -93
        {10, -60, 101, false},  // sy -52
        {30, 30, 1, false},     // far off at the last depth
        {0, 0, 0, false},       // depth spent
        {0, 0, -3, false},      // past spent
        {0, 0, 256, false},     // deeper than any spawn: treated as spent
    };
    for (const Case& c : cases) {
        fill_stars({c.x, c.y, c.depth});
        random_state = 0;
        clear_buffer(back_buffer);
        draw_stars();
        EXPECT_EQ(back_all(0), !c.drawn) << c.x << "," << c.y << "," << c.depth;
        if (c.drawn) {
            EXPECT_EQ(stars[0].depth, c.depth - 2);
        } else {
            EXPECT_EQ(stars[0].x, 123);  // respawned with the generator's next steps
            EXPECT_EQ(stars[0].depth, 255);
        }
    }
}

TEST_F(ScreenTest, LaterStarsDrawOverEarlierOnlyWhereTheirBitsAreSet) {
    fill_stars({0, 0, 0});   // spent: respawn, so undrawn this frame
    stars[0] = {0, 0, 31};   // colour 7, the filled disc
    stars[1] = {0, 0, 255};  // colour 63, the two-pixel dash in row 1
    random_state = 0;
    draw_stars();
    EXPECT_EQ(pixel(160, 100), 0);     // disc's clear corner
    EXPECT_EQ(pixel(161, 100), 7);     // disc only
    EXPECT_EQ(pixel(161, 101), 63);    // dash over disc
    EXPECT_EQ(pixel(162, 101), 63);
    EXPECT_EQ(pixel(160, 101), 7);
    EXPECT_EQ(pixel(163, 101), 7);
}

}  // namespace
