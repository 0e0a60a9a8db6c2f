// The one scan-code table, reached by SDL's scancodes and by the browser's
// key names: both must give the bytes a PC keyboard sends.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "host/common/scancodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
    SDL_Scancode sdl;
    std::string_view code;
    bool released;
    Bytes expected;
};

const Case cases[] = {
    {SDL_SCANCODE_ESCAPE, "Escape", false, {0x01}},        // the key that ends the show
    {SDL_SCANCODE_ESCAPE, "Escape", true, {0x81}},         // break = make | 80h
    {SDL_SCANCODE_A, "KeyA", false, {0x1E}},               // letters are not in usage order
    {SDL_SCANCODE_0, "Digit0", false, {0x0B}},             // 0 comes after 9 on both sides
    {SDL_SCANCODE_KP_0, "Numpad0", false, {0x52}},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter", false, {0xE0, 0x1C}},  // extended: E0h first
    {SDL_SCANCODE_UP, "ArrowUp", true, {0xE0, 0xC8}},
    {SDL_SCANCODE_RALT, "AltRight", false, {0xE0, 0x38}},
    {SDL_SCANCODE_F12, "F12", false, {0x58}},
    {SDL_SCANCODE_APPLICATION, "ContextMenu", false, {}},  // no such key on the PC keyboard
};

TEST(Scancodes, SdlScancodesAndBrowserCodesGiveTheSameSet1Bytes) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(host::set1_codes_for_usage(c.sdl, c.released), c.expected);
        EXPECT_EQ(host::set1_codes_for_code(c.code, c.released), c.expected);
    }
}

}  // namespace
