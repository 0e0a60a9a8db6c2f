#include "screen/starfield.h"

#include "screen/random_bytes.h"
#include "screen/screen.h"

u16 random_state;
Star stars[star_count];
u16 stars_moved;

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
static_assert(projection_shift == 16, "a coordinate is the top half of a 32-bit sum");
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

// A drawn star's grey, depth / 4, in both bytes of a word: one load
// instead of a shift and a multiply per star.
struct ColourTable {
    u16 colours[max_table_depth + 1];
};
constexpr ColourTable make_colours() {
    ColourTable t{};
    for (u16 d = 1; d <= max_table_depth; ++d) t.colours[d] = static_cast<u16>(d / 4 * 0x0101);
    return t;
}
constexpr ColourTable star_colours = make_colours();

// The back_buffer offset of each row a sprite's top may take: one load
// instead of a multiply per star.
struct RowTable {
    u16 offsets[last_sprite_y];
};
constexpr RowTable make_rows() {
    RowTable t{};
    for (u16 y = 0; y < last_sprite_y; ++y) t.offsets[y] = static_cast<u16>(y * screen_width);
    return t;
}
constexpr RowTable sprite_rows = make_rows();

// A sum whose top half is v * 256 / depth + centre modulo 2^16, from the
// depth's reciprocal R; bounds can be compared on the sum itself. With
// a = v * R, floor(a / 2^16) is the quotient rounded down; adding
// 2^16 - 1 first when v (so a) is negative rounds it towards zero instead,
// as the division does. The sum is taken modulo 2^32, whose top half is
// the exact floor modulo 2^16 whatever wraps (a depth of 1 does): one
// signed multiply, no signs taken off and put back.
inline u32 star_coordinate_wide(i16 v, u32 reciprocal, u16 centre) {
    u32 wide = static_cast<u32>(i32{v});
    u32 towards_zero = wide >> 16;  // 0xFFFF for negative v, else 0
    return wide * reciprocal + towards_zero + (u32{centre} << projection_shift);
}

// One sprite row as plain stores of its set pixels, chosen at compile time
// from the row's bits (7..4, left to right): a full row is one dword, a
// pair of neighbours one word, a lone pixel one byte. No pixel is read, so
// a star costs a few stores instead of four read-modify-writes.
// Every store is addressed from the sprite's top-left pixel with the row
// and column as a constant displacement, so none needs an address of its own.
template <unsigned Bits, u16 Row, u16 Column = 0>
inline void draw_sprite_row(u16 top_left, u16 colours) {
    if constexpr (Column < 4) {
        constexpr unsigned bit = 0x80u >> Column;
        constexpr unsigned pair = bit | bit >> 1;
        constexpr u16 at = Row * screen_width + Column;
        if constexpr ((Bits & bit) == 0) {
            draw_sprite_row<Bits, Row, Column + 1>(top_left, colours);
        } else if constexpr (Column == 0 && (Bits & 0xF0) == 0xF0) {
            pc::far_a.write32<at>(top_left, u32{colours} << 16 | colours);
        } else if constexpr (Column < 3 && (Bits & pair) == pair) {
            pc::far_a.write16<at>(top_left, colours);
            draw_sprite_row<Bits & ~pair, Row, Column + 2>(top_left, colours);
        } else {
            pc::far_a.write8<at>(top_left, static_cast<u8>(colours));
            draw_sprite_row<Bits & ~bit, Row, Column + 1>(top_left, colours);
        }
    }
}

template <int Quarter>
void draw_sprite(u16 top_left, u16 colours) {
    constexpr const u8* rows = star_sprites[Quarter];
    draw_sprite_row<rows[0], 0>(top_left, colours);
    draw_sprite_row<rows[1], 1>(top_left, colours);
    draw_sprite_row<rows[2], 2>(top_left, colours);
    draw_sprite_row<rows[3], 3>(top_left, colours);
}

// The sprite of a star's depth quarter (depth / 64) in the grey of
// depth / 4, from the depth its move left (2 less, -1..253). The far
// quarters come first: most stars are drawn there, since most leave the
// screen before they come near.
[[gnu::always_inline]] inline void draw_star(u16 top_left, i16 moved_depth) {
    u16 colours = star_colours.colours[moved_depth + depth_step];
    if (moved_depth >= 3 * 64 - depth_step)
        draw_sprite<3>(top_left, colours);
    else if (moved_depth >= 2 * 64 - depth_step)
        draw_sprite<2>(top_left, colours);
    else if (moved_depth >= 64 - depth_step)
        draw_sprite<1>(top_left, colours);
    else
        draw_sprite<0>(top_left, colours);
}

// Gives s a random position (x from one step, then y from the next) at
// the spawn depth. The two steps run on the state's bytes and store it
// back once.
void respawn(Star& s) {
    u8 low = static_cast<u8>(random_state);
    u8 high = static_cast<u8>(random_state >> 8);
    random_step_bytes(low, high);
    s.x = static_cast<i16>(static_cast<u16>(high << 8 | low) % 320 - centre_x);
    random_step_bytes(low, high);
    u16 state = static_cast<u16>(high << 8 | low);
    s.y = static_cast<i16>(state % 200 - centre_y);
    s.depth = spawn_depth;
    random_state = state;
}

// One star's step of a frame: respawned where its depth ran out or its
// sprite would leave the screen, else moved 2 closer, with the back_buffer
// offset of its sprite's top-left pixel kept at `slot` (far_b on
// crawl_texture) for the draw.
[[gnu::always_inline]] inline void move_star(Star& s, u16 slot) {
    // Depths above 255 never arise from a spawn; a star holding one is
    // treated as spent rather than projected. As unsigned, one compare
    // takes both ends. Held in 32 bits, it indexes the tables as it is.
    u32 depth = static_cast<u16>(s.depth);
    if (depth - 1 >= spawn_depth) {
        respawn(s);
        return;
    }
    u32 reciprocal = reciprocals.value[depth];
    u32 x_sum = star_coordinate_wide(s.x, reciprocal, centre_x);
    if (x_sum >= u32{last_sprite_x} << projection_shift) {  // off either edge: left of 0 wraps high
        respawn(s);
        return;
    }
    u32 y_sum = star_coordinate_wide(s.y, reciprocal, centre_y);
    if (y_sum >= u32{last_sprite_y} << projection_shift) {
        respawn(s);
        return;
    }
    s.depth = static_cast<i16>(depth - depth_step);
    u16 sx = static_cast<u16>(x_sum >> projection_shift);
    u16 sy = static_cast<u16>(y_sum >> projection_shift);
    pc::far_b.write16(slot, static_cast<u16>(sprite_rows.offsets[sy] + sx));
}

// Stars moved between two reads of input status 1. Two moves take about
// 60 cycles and two respawns about 180, less than the shortest retrace
// pulse (192 cycles, 64 us at 3000 a millisecond), so a read falls inside
// every pulse that no interrupt hides. Pieces of four, with half the
// reads, let a pulse pass unseen now and then, which costs more than the
// reads save.
constexpr u16 stars_a_piece = 2;
static_assert(star_count % stars_a_piece == 0);

// Moves the stars from stars_moved on, leaving far_b on crawl_texture;
// when Polled, stops before a piece once a read finds the retrace on
// (true). Two loops, so that neither tests a flag at every star.
template <bool Polled>
bool move_stars() {
    pc::far_b.set(crawl_texture);
    static_assert(sprite_offsets_at % (2 * stars_a_piece) == 0, "a piece starts at a multiple of its slots");
    u16 slot = static_cast<u16>(sprite_offsets_at + stars_moved * 2);
    for (Star* s = stars + stars_moved; s != stars + star_count; ++s, slot = static_cast<u16>(slot + 2)) {
        if (Polled && slot % (2 * stars_a_piece) == 0 && in_vertical_retrace()) {
            stars_moved = static_cast<u16>(s - stars);
            return true;
        }
        move_star(*s, slot);
    }
    stars_moved = star_count;
    return false;
}

// A moved star's sprite, from the offset its move kept at `slot` +
// Displacement (far_b). A star respawned by its move waits at the spawn
// depth and is not drawn; a moved one is drawn as at its depth before the
// move.
template <u16 Displacement>
[[gnu::always_inline]] inline void draw_moved_star(const Star& s, u16 slot) {
    i16 moved_depth = s.depth;
    if (moved_depth != spawn_depth) draw_star(pc::far_b.read16<Displacement>(slot), moved_depth);
}

}  // namespace

u16 project_star(i16 v, i16 depth, u16 centre) {
    return static_cast<u16>(star_coordinate_wide(v, reciprocals.value[depth], centre) >> projection_shift);
}

u16 next_random(u16 n) {
    random_state = random_step(random_state);
    return random_state % n;
}

void spawn_star(int i) { respawn(stars[i]); }

void init_stars() {
    for (int i = 0; i < star_count; ++i) spawn_star(i);
    stars_moved = 0;
}

bool move_stars_until_retrace() { return move_stars<true>(); }

void draw_stars() {
    move_stars<false>();
    stars_moved = 0;
    pc::far_a.set(back_buffer);
    u16 slot = sprite_offsets_at;
    static_assert(star_count % 4 == 0);
    for (const Star* s = stars; s != stars + star_count; s += 4, slot = static_cast<u16>(slot + 8)) {
        draw_moved_star<0>(s[0], slot);
        draw_moved_star<2>(s[1], slot);
        draw_moved_star<4>(s[2], slot);
        draw_moved_star<6>(s[3], slot);
    }
}
