#include "screen/starfield.h"

#include "screen/screen.h"

u16 random_state;
Star stars[star_count];

namespace {

constexpr i16 spawn_depth = 255;
constexpr i16 depth_step = 2;
constexpr i16 centre_x = 160;
constexpr i16 centre_y = 100;
constexpr i16 last_sprite_x = 316;  // a sprite at 316 or beyond would leave the screen
constexpr i16 last_sprite_y = 196;

// 4x4 sprites by depth quarter, nearest first; a row's pixels in bits 7..4.
constexpr u8 star_sprites[4][4] = {
    {0x60, 0xF0, 0xF0, 0x60},
    {0x40, 0x70, 0xE0, 0x20},
    {0x60, 0x60, 0x00, 0x00},
    {0x00, 0x60, 0x00, 0x00},
};

// Reciprocals that turn the projection's division by the depth into a
// multiply: R = ceil(2^24 / d) is 2^24 / d plus e / d with e < d, so
// (|v| * R) >> 16 is |v| * 256 / d plus |v| * e / (d * 2^16). The true
// quotient's fraction is at most (d - 1) / d, so the integer part is exact
// while |v| * e < 2^16: for every |v| <= 255 and d <= 255. |v| * R < 2^32.
constexpr u16 max_table_depth = spawn_depth;
constexpr int reciprocal_bits = 24;
constexpr int projection_shift = reciprocal_bits - 8;  // the 8 bits of the factor 256
struct ReciprocalTable {
    u32 value[max_table_depth + 1];
};
constexpr ReciprocalTable make_reciprocals() {
    ReciprocalTable t{};
    for (u32 d = 1; d <= max_table_depth; ++d)
        t.value[d] = ((u32{1} << reciprocal_bits) + d - 1) / d;
    return t;
}
constexpr ReciprocalTable reciprocals = make_reciprocals();

// One sprite row as plain stores of its set pixels, chosen at compile time
// from the row's bits (7..4, left to right): a full row is one dword, a
// pair of neighbours one word, a lone pixel one byte. No pixel is read, so
// a star costs a few stores instead of four read-modify-writes.
template <unsigned Bits, u16 Column = 0>
inline void draw_sprite_row(u16 position, u16 colours) {
    if constexpr (Column < 4) {
        constexpr unsigned bit = 0x80u >> Column;
        constexpr unsigned pair = bit | bit >> 1;
        if constexpr ((Bits & bit) == 0) {
            draw_sprite_row<Bits, Column + 1>(position, colours);
        } else if constexpr (Column == 0 && (Bits & 0xF0) == 0xF0) {
            pc::far_a.write32(position, u32{colours} << 16 | colours);
        } else if constexpr (Column < 3 && (Bits & pair) == pair) {
            pc::far_a.write16(static_cast<u16>(position + Column), colours);
            draw_sprite_row<Bits & ~pair, Column + 2>(position, colours);
        } else {
            pc::far_a.write8(static_cast<u16>(position + Column), static_cast<u8>(colours));
            draw_sprite_row<Bits & ~bit, Column + 1>(position, colours);
        }
    }
}

template <int Quarter>
void draw_sprite(u16 top_left, u16 colours) {
    constexpr const u8* rows = star_sprites[Quarter];
    draw_sprite_row<rows[0]>(top_left, colours);
    draw_sprite_row<rows[1]>(static_cast<u16>(top_left + screen_width), colours);
    draw_sprite_row<rows[2]>(static_cast<u16>(top_left + 2 * screen_width), colours);
    draw_sprite_row<rows[3]>(static_cast<u16>(top_left + 3 * screen_width), colours);
}

// The sprite of a star's depth quarter in the grey of depth/4 (0..63).
void draw_star(u16 top_left, u8 colour) {
    u16 colours = static_cast<u16>(colour * 0x0101);
    switch (colour / 16) {
    case 0: draw_sprite<0>(top_left, colours); break;
    case 1: draw_sprite<1>(top_left, colours); break;
    case 2: draw_sprite<2>(top_left, colours); break;
    default: draw_sprite<3>(top_left, colours); break;
    }
}

}  // namespace

i32 project_star(i16 v, i16 depth) {
    u32 magnitude = static_cast<u32>(v < 0 ? -v : v);
    i32 q = static_cast<i32>(magnitude * reciprocals.value[depth] >> projection_shift);
    return v < 0 ? -q : q;
}

u16 next_random(u16 n) {
    random_state = random_step(random_state);
    return random_state % n;
}

void spawn_star(int i) {
    stars[i].x = static_cast<i16>(next_random(320) - centre_x);
    stars[i].y = static_cast<i16>(next_random(200) - centre_y);
    stars[i].depth = spawn_depth;
}

void init_stars() {
    for (int i = 0; i < star_count; ++i) spawn_star(i);
}

void draw_stars() {
    pc::far_a.set(back_buffer);
    for (int i = 0; i < star_count; ++i) {
        Star& s = stars[i];
        // Depths above 255 never arise from a spawn; a star holding one is
        // treated as spent rather than projected.
        if (s.depth <= 0 || s.depth > spawn_depth) {
            spawn_star(i);
            continue;
        }
        i32 sx = project_star(s.x, s.depth) + centre_x;
        if (sx < 0 || sx >= last_sprite_x) {
            spawn_star(i);
            continue;
        }
        i32 sy = project_star(s.y, s.depth) + centre_y;
        if (sy < 0 || sy >= last_sprite_y) {
            spawn_star(i);
            continue;
        }
        u8 colour = static_cast<u8>(s.depth / 4);
        draw_star(static_cast<u16>(sy * screen_width + sx), colour);
        s.depth = static_cast<i16>(s.depth - depth_step);
    }
}
