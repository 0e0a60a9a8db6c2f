// The program's one random generator and the starfield behind the picture.
// Foreground only.
#pragma once
#include "pc/types.h"
#include "screen/random_bytes.h"
#include "screen/screen.h"

// The generator's whole state, shared by every caller (stars, title sparkle).
extern u16 random_state;

// One mixing step of the generator: the state that follows s.
inline u16 random_step(u16 s) {
    u8 low = static_cast<u8>(s);
    u8 high = static_cast<u8>(s >> 8);
    random_step_bytes(low, high);
    return static_cast<u16>(high << 8 | low);
}

// Advances random_state by one mixing step and returns it modulo n (n >= 1).
// The step permutes the 65536 states; from 0 it gives C2DBh, 05A5h, 0A2Fh.
u16 next_random(u16 n);

// A star flying at the viewer: position on the far plane and its depth,
// 255 at spawn and 2 less for every frame in which it was drawn.
struct Star {
    i16 x;      // -160..159
    i16 y;      // -100..99
    i16 depth;
};

constexpr int star_count = 1000;
extern Star stars[star_count];

// The back_buffer offset of each star's sprite in the frame being made,
// written by its move: star_count words at the top of crawl_texture, above
// the crawl's own tables.
constexpr u16 sprite_offsets_at = frame_bytes - 2 * star_count;

// A star's screen column or row: centre plus v * 256 / depth truncated
// towards zero, modulo 2^16, for |v| <= 255, depth 1..255, centre <= 160.
// The distance from the centre is at most 65280, so a position left of or
// above the screen comes out at 256 + centre or more: one unsigned compare
// with a limit up to that tells on screen from off it.
u16 project_star(i16 v, i16 depth, u16 centre);

// Gives star i a random position (x from one step, then y from the next)
// at depth 255.
void spawn_star(int i);

// Spawns all stars in index order.
void init_stars();

// One frame of stars into back_buffer, in index order: a star whose depth
// ran out or whose 4x4 sprite would leave the screen is respawned instead
// of drawn; a drawn star takes the grey of depth/4 and moves 2 closer.
// The stars already moved ahead for this frame (move_stars_until_retrace)
// are only drawn; the rest are moved first, in order, then all are drawn.
void draw_stars();

// How many stars of the coming frame have been moved ahead of draw_stars:
// respawned or projected, their random steps taken. 0 after draw_stars.
extern u16 stars_moved;

// Moves the coming frame's stars ahead of their draw, with the random
// steps of their respawns, two at a time between reads of input status 1,
// until all are moved (false) or a read finds the vertical retrace on
// (true). For the time the frame loop waits for the retrace: the picture
// and the generator come out as if draw_stars had moved them all itself.
bool move_stars_until_retrace();
