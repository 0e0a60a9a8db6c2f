// The window's own logic: which video drivers it tries, where the picture
// goes and how sharp it is drawn, which keys it keeps, the volume knob and
// the numbered capture files.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/volume.h"
#include "host/window/numbered_file.h"
#include "host/window/picture_layout.h"
#include "host/window/sharp_picture.h"
#include "host/window/video_driver.h"
#include "host/window/window_keys.h"
#include "tests/support/files.h"
#include "tests/support/temporary_directory.h"

namespace fs = std::filesystem;

namespace {

using host::Aspect;

TEST(VideoDrivers, OnlyARealDisplayUnlessTheUserNamesADriver) {
    struct Case {
        const char *sdl, *display, *wayland;
        std::string drivers;
        bool fails;
    } cases[] = {
        {nullptr, ":0", nullptr, "x11", false},
        {nullptr, nullptr, "wayland-0", "wayland", false},
        {nullptr, ":0", "wayland-0", "x11,wayland", false},  // XWayland first, as SDL orders them
        {nullptr, nullptr, nullptr, "", true},               // SDL would fall back to offscreen
        {nullptr, "", "", "", true},                         // set but empty is no display either
        {"offscreen", nullptr, nullptr, "", false},          // asked for: the user's choice
        {"kmsdrm", ":0", nullptr, "", false},
    };
    for (const Case& c : cases) {
        host::DriverChoice choice = host::choose_video_drivers(c.sdl, c.display, c.wayland);
        EXPECT_EQ(choice.drivers, c.drivers) << (c.display ? c.display : "-");
        EXPECT_EQ(!choice.error.empty(), c.fails) << (c.display ? c.display : "-");
    }
}

TEST(PictureLayout, WholeScaleThenTheBox) {
    struct Case {
        int width, height;
        Aspect aspect;
        int fixed;
        host::PictureLayout expected;
    } cases[] = {
        {960, 720, Aspect::crt_4_3, 0, {3, {0, 0, 960, 720}}},
        {1200, 700, Aspect::crt_4_3, 0, {2, {133, 0, 933, 700}}},   // fills the height, not 640x480
        {1280, 1024, Aspect::crt_4_3, 0, {4, {0, 32, 1280, 960}}},
        {1920, 1080, Aspect::crt_4_3, 0, {4, {240, 0, 1440, 1080}}},
        {1920, 1080, Aspect::square_pixels, 0, {5, {96, 0, 1728, 1080}}},
        {320, 240, Aspect::crt_4_3, 0, {1, {0, 0, 320, 240}}},
        {1920, 1080, Aspect::crt_4_3, 2, {2, {640, 300, 640, 480}}},  // a fixed scale, centred
        {1920, 1080, Aspect::crt_4_3, 5, {4, {240, 0, 1440, 1080}}},  // too big: fill instead
        {1280, 800, Aspect::square_pixels, 4, {4, {0, 0, 1280, 800}}},
    };
    for (const Case& c : cases) {
        host::PictureLayout got = host::layout_picture(c.width, c.height, c.aspect, c.fixed);
        EXPECT_EQ(got.scale, c.expected.scale) << c.width << "x" << c.height;
        EXPECT_EQ(got.box.x, c.expected.box.x) << c.width << "x" << c.height;
        EXPECT_EQ(got.box.y, c.expected.box.y) << c.width << "x" << c.height;
        EXPECT_EQ(got.box.width, c.expected.box.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.box.height, c.expected.box.height) << c.width << "x" << c.height;
    }
    EXPECT_EQ(host::largest_scale(1280, 1024, Aspect::crt_4_3), 4);
    EXPECT_EQ(host::largest_scale(1280, 1024, Aspect::square_pixels), 4);
    EXPECT_EQ(host::largest_scale(200, 100, Aspect::crt_4_3), 1);
}

// Draws pictures with SDL's own software renderer, so no display is needed.
class SharpPictureTest : public ::testing::Test {
protected:
    // How much of each output row one white source row covers, down the
    // middle column: the row's drawn height, and how many output rows it
    // fills completely.
    struct RowProfile {
        double height;
        int solid_rows;
    };

    std::vector<RowProfile> profiles(int width, int height, Aspect aspect) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        std::vector<RowProfile> out;
        {
            host::SharpPicture picture(renderer);
            const host::PictureLayout layout = host::layout_picture(width, height, aspect, 0);
            std::vector<uint32_t> pixels(host::picture_width * host::picture_height);
            std::string error;
            for (int row = 0; row < host::picture_height; ++row) {
                std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
                std::fill_n(pixels.begin() + row * host::picture_width, host::picture_width, 0xFFFFFFFFu);
                EXPECT_TRUE(picture.draw(pixels.data(), layout, error)) << error;
                SDL_RenderFlush(renderer);
                RowProfile p{0, 0};
                for (int y = 0; y < height; ++y) {
                    const auto* line = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
                    const int green = line[(width / 2) * 4 + 1];
                    p.height += green / 255.0;
                    if (green == 255) ++p.solid_rows;
                }
                out.push_back(p);
            }
        }
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        return out;
    }
};

// Plain scaling by 3.6 makes rows 3 and 4 pixels high, and a plain smooth
// stretch blurs every row: each source row must come out the same height
// and, from scale 2 on, with at least scale-1 solid output rows.
TEST_F(SharpPictureTest, EverySourceRowTheSameHeight) {
    struct Case {
        int width, height;
        Aspect aspect;
    } cases[] = {
        {320, 240, Aspect::crt_4_3},   {640, 480, Aspect::crt_4_3},   {960, 720, Aspect::crt_4_3},
        {1280, 960, Aspect::crt_4_3},  {1600, 1200, Aspect::crt_4_3}, {1920, 1440, Aspect::crt_4_3},
        {1200, 700, Aspect::crt_4_3},  {1000, 700, Aspect::square_pixels}, {1920, 1200, Aspect::square_pixels},
    };
    for (const Case& c : cases) {
        const host::PictureLayout layout = host::layout_picture(c.width, c.height, c.aspect, 0);
        const double expected = layout.box.height / double(host::picture_height);
        for (const RowProfile& p : profiles(c.width, c.height, c.aspect)) {
            EXPECT_NEAR(p.height, expected, 0.25) << c.width << "x" << c.height;
            if (layout.scale >= 2) {
                EXPECT_GE(p.solid_rows, layout.scale - 1) << c.width << "x" << c.height;
            }
        }
    }
}

TEST(WindowKeys, TheWindowKeepsItsOwnAndPassesTheRest) {
    struct Case {
        SDL_Scancode key;
        Uint16 modifiers;
        host::WindowKey expected;
    } cases[] = {
        {SDL_SCANCODE_F11, 0, host::WindowKey::fullscreen},
        {SDL_SCANCODE_RETURN, KMOD_LALT, host::WindowKey::fullscreen},
        {SDL_SCANCODE_RETURN, 0, host::WindowKey::none},  // Enter is the PC's
        {SDL_SCANCODE_F10, 0, host::WindowKey::next_scale},
        {SDL_SCANCODE_F5, KMOD_LCTRL, host::WindowKey::screenshot},
        {SDL_SCANCODE_F5, KMOD_RCTRL | KMOD_LALT, host::WindowKey::video},
        {SDL_SCANCODE_F5, KMOD_LCTRL | KMOD_LSHIFT, host::WindowKey::video},  // X switches consoles on Ctrl+Alt+Fn
        {SDL_SCANCODE_F5, 0, host::WindowKey::none},
        {SDL_SCANCODE_PAUSE, 0, host::WindowKey::pause},
        {SDL_SCANCODE_PAUSE, KMOD_LALT, host::WindowKey::pause},
        {SDL_SCANCODE_F7, KMOD_LCTRL, host::WindowKey::volume_down},
        {SDL_SCANCODE_F8, KMOD_LCTRL, host::WindowKey::volume_up},
        {SDL_SCANCODE_F7, 0, host::WindowKey::none},
        {SDL_SCANCODE_KP_MINUS, 0, host::WindowKey::volume_down},
        {SDL_SCANCODE_KP_PLUS, 0, host::WindowKey::volume_up},
        {SDL_SCANCODE_ESCAPE, 0, host::WindowKey::none},  // Esc ends the show through the PC
        {SDL_SCANCODE_MINUS, 0, host::WindowKey::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::window_key(c.key, c.modifiers), c.expected) << SDL_GetScancodeName(c.key);
}

TEST(Volume, ScalesTowardsSilence) {
    struct Case {
        int percent;
        uint8_t in, out;
    } cases[] = {
        {100, 0x00, 0x00}, {100, 0xFF, 0xFF}, {50, 0x00, 0x40}, {50, 0xFF, 0xBF},
        {50, 0x81, 0x80},  // +1 halves to 0: towards silence, both ways
        {50, 0x7F, 0x80}, {0, 0x00, 0x80}, {0, 0xFF, 0x80}, {70, 0x80, 0x80},
    };
    for (const Case& c : cases) {
        uint8_t byte = c.in;
        host::apply_volume(&byte, 1, c.percent);
        EXPECT_EQ(byte, c.out) << c.percent << "% of " << int(c.in);
    }
    EXPECT_EQ(host::volume_stepped(100, 1), 100);
    EXPECT_EQ(host::volume_stepped(100, -1), 90);
    EXPECT_EQ(host::volume_stepped(0, -1), 0);
}

TEST(NumberedFile, NeverOverwrites) {
    TemporaryDirectory scratch("vumintro-numbered");
    const fs::path& dir = scratch.path();
    std::ofstream(dir / "vumintro-0001.png") << "kept";
    std::ofstream(dir / "vumintro-0003.png") << "kept";
    std::string path, error;
    std::vector<std::string> made;
    for (int i = 0; i < 2; ++i) {
        const int fd = host::create_numbered_file(dir, "png", path, error);
        ASSERT_GE(fd, 0) << error;
        close(fd);
        made.push_back(fs::path(path).filename());
    }
    EXPECT_EQ(made, (std::vector<std::string>{"vumintro-0002.png", "vumintro-0004.png"}));
    EXPECT_EQ(test::read_text(dir / "vumintro-0001.png"), "kept");
    EXPECT_LT(host::create_numbered_file(dir / "missing", "png", path, error), 0);
    EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
