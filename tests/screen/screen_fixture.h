// A software PC with the picture's two blocks allocated and every piece of
// picture state back at its start, for the screen tests and benchmarks.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "machine/machine.h"
#include "screen/crawl.h"
#include "screen/screen.h"
#include "screen/starfield.h"
#include "screen/title.h"

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() {
        pc_.make_current();
        back_buffer = block_allocate(frame_bytes / 16);
        crawl_texture = block_allocate(frame_bytes / 16);
        random_state = 0;
        stars_moved = 0;
        sparkle_rows_made = 0;
        crawl_state = crawl_start_state;
        wave_phase = 0;
        banner_colour = 1;
    }

    u8* block(Block b) { return pc_.memory() + u32{b} * 16; }
    u8* back() { return block(back_buffer); }
    u8* ring() { return block(crawl_texture); }
    u8& pixel(int x, int y) { return back()[y * screen_width + x]; }
    bool back_all(u8 value) {
        for (u32 i = 0; i < frame_bytes; ++i)
            if (back()[i] != value) return false;
        return true;
    }

    machine::Machine pc_;
};
