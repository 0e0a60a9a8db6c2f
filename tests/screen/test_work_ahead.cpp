// The retrace wait's work ahead: the coming frame's star moves and sparkle
// masks, done in pieces before its draw, leave every frame as drawing it
// whole would, and the wait still returns at the start of a retrace.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screen/work_ahead.h"
#include "screen_fixture.h"
#include "tests/support/busy_device.h"

namespace {

using machine::microsecond;
using machine::u64;
using machine::Time;
using machine::Vga;

constexpr u16 sparkle_rows = sparkled_bytes_count / 3;

// The stars' and the generator's part of a frame, as the show is told:
// each star in index order is respawned (x from the generator's next
// value modulo 320, y from the one after modulo 200, depth 255) when its
// depth is spent or its 4x4 sprite at centre + v * 256 / depth would leave
// the screen, else it moves 2 closer; then the title takes one value for
// each of its glyph bytes. Gives back how many stars were respawned.
int model_frame(std::vector<Star>& stars_model, u16& state) {
    auto next = [&state](u16 n) {
        state = random_step(state);
        return state % n;
    };
    int respawns = 0;
    for (Star& s : stars_model) {
        bool spent = s.depth < 1 || s.depth > 255;
        int sx = spent ? 0 : 160 + s.x * 256 / s.depth;
        int sy = spent ? 0 : 100 + s.y * 256 / s.depth;
        if (spent || sx < 0 || sx > 315 || sy < 0 || sy > 195) {
            s.x = static_cast<i16>(next(320) - 160);
            s.y = static_cast<i16>(next(200) - 100);
            s.depth = 255;
            ++respawns;
        } else {
            s.depth = static_cast<i16>(s.depth - 2);
        }
    }
    for (int i = 0; i < sparkled_bytes_count; ++i) next(255);
    return respawns;
}

bool same_stars(const std::vector<Star>& a, const std::vector<Star>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].depth != b[i].depth) return false;
    return a.size() == b.size();
}

// A digest of a picture's bytes: the runs' frames are compared by it,
// nearly a thousand of them a run.
size_t digest(const u8* bytes, u32 size) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// What the tests compare of one frame.
struct FrameLook {
    size_t picture;           // digest of back_buffer as the present takes it
    bool shows_text;          // the crawl's text is in the picture
    std::vector<Star> stars;  // after the frame's draw
    u16 random_state;         // after the frame's draw
};

// How much of the coming frame is done ahead: stars moved, then letter
// rows of sparkle masks made.
struct Amount {
    u16 stars;
    u16 rows;
};

class WorkAheadTest : public ScreenTest {
protected:
    // The show's state before its first frame, as the main sequence sets it up.
    void start_show() {
        random_state = 0;
        crawl_state = crawl_start_state;
        wave_phase = 0;
        banner_colour = 1;
        stars_moved = 0;
        sparkle_rows_made = 0;
        init_stars();
        build_crawl_table();
        clear_buffer(crawl_texture);
        clear_buffer(back_buffer);
    }

    // `frames` frames of the show from its start, each drawn, then worked
    // ahead of by `ahead` (given the frame's index) as the frame loop's
    // retrace wait would, then presented.
    std::vector<FrameLook> run_show(int frames, const std::function<void(int)>& ahead) {
        start_show();
        std::vector<FrameLook> looks;
        for (int f = 0; f < frames; ++f) {
            draw_stars();
            draw_crawl();
            draw_title_and_banner();
            FrameLook look{0, false, std::vector<Star>(stars, stars + star_count), random_state};
            ahead(f);
            if (HasFatalFailure()) break;
            look.picture = digest(back(), frame_bytes);
            look.shows_text = shows_text();
            looks.push_back(std::move(look));
            present_frame();
        }
        return looks;
    }

    // Whether back_buffer shows the crawl's text: pixels below the banner in
    // the crawl's colours, 64 and up.
    bool shows_text() {
        for (u32 i = 41 * screen_width; i < frame_bytes; ++i)
            if (back()[i] >= 64) return true;
        return false;
    }

    // The first retrace to start more than `lead` from now.
    u64 next_retrace_after(Time lead) {
        const Time frame_time = Vga::retrace_start(1) - Vga::retrace_start(0);
        u64 k = (pc_.now() + lead) / frame_time;
        k = k > 0 ? k - 1 : 0;  // from just before it, whatever the rounding of the frame's length
        while (Vga::retrace_start(k) <= pc_.now() + lead) ++k;
        return k;
    }

    // Enters the show's retrace wait `lead` before the start of a retrace,
    // or (a lead of 0) just inside one, with the busy device on when
    // `busy`; gives back the retrace the wait should return at.
    u64 wait_with_lead(Time lead, bool busy) {
        u64 k = next_retrace_after(lead);
        pc_.advance_to(lead != 0 ? Vga::retrace_start(k) - lead : Vga::retrace_start(k) + 5 * microsecond);
        if (busy) busy_.start();
        wait_vertical_retrace_working_ahead();
        busy_.stop();
        return lead != 0 ? k : k + 1;
    }

    test::BusyDevice busy_{pc_};
};

// Does `a` of the coming frame ahead by calls of the functions the wait
// calls. On the software PC a read of input status 1 right after another
// jumps to the retrace, so each call gets one piece done before it sees it.
void ahead_by_calls(Amount a) {
    for (int calls = 0; stars_moved < a.stars && calls <= star_count; ++calls) move_stars_until_retrace();
    ASSERT_EQ(stars_moved, a.stars) << "a call moves one piece of stars";
    if (a.rows == 0) return;
    for (int calls = 0; sparkle_rows_made < a.rows && calls <= sparkle_rows; ++calls)
        make_sparkles_until_retrace();
    ASSERT_EQ(sparkle_rows_made, a.rows) << "a call makes one letter row";
}

// The crawl opens with blank lines; its text comes on screen in frame 775.
constexpr int show_frames = 900;

TEST_F(WorkAheadTest, FramesWorkedAheadOfAreTheFramesDrawnWhole) {
    std::vector<FrameLook> reference = run_show(show_frames, [](int) {});
    ASSERT_EQ(reference.size(), size_t{show_frames});
    // Checked on its own against the told order of the stars and the title.
    start_show();
    std::vector<Star> stars_model(stars, stars + star_count);
    u16 state_model = random_state;
    for (int f = 0; f < show_frames; ++f) {
        ASSERT_GT(model_frame(stars_model, state_model), 0) << "frame " << f << " respawns stars";
        ASSERT_TRUE(same_stars(reference[f].stars, stars_model)) << "frame " << f;
        ASSERT_EQ(reference[f].random_state, state_model) << "frame " << f;
    }
    ASSERT_FALSE(reference[0].shows_text);
    ASSERT_TRUE(reference.back().shows_text);

    // The wait's own runs: the retrace `lead` away when it is entered, every
    // read seeing the retrace as it stands. The busy device gives the wait
    // a piece of work each 2 us (a 1000 stars take a few hundred pieces, the
    // 144 letter rows one each), so between them the leads leave it time
    // for some stars, all stars and some rows, and everything; each of
    // those shows up.
    const Time leads[] = {10 * microsecond, 250 * microsecond, 1100 * microsecond, 3000 * microsecond};
    std::set<std::string> wait_did;
    auto by_wait = [&](int f) {
        wait_with_lead(leads[f % std::size(leads)], true);
        if (stars_moved != star_count) wait_did.insert(stars_moved == 0 ? "nothing" : "some stars");
        else if (sparkle_rows_made != sparkle_rows) wait_did.insert("all stars and some rows");
        else wait_did.insert("everything");
    };

    struct Case {
        const char* name;
        std::function<void(int)> ahead;
    };
    // Frame f of a case of amounts does amounts[f % count] ahead.
    auto by_calls = [](std::vector<Amount> amounts) {
        return [amounts](int f) { ahead_by_calls(amounts[f % amounts.size()]); };
    };
    const Case cases[] = {
        {"one piece", by_calls({{4, 0}})},
        {"half the stars", by_calls({{500, 0}})},
        {"all stars", by_calls({{star_count, 0}})},
        {"all stars and some rows", by_calls({{star_count, 50}})},
        {"everything", by_calls({{star_count, sparkle_rows}})},
        {"a different amount each frame",
         by_calls({{star_count, sparkle_rows}, {0, 0}, {4, 0}, {star_count, 1}, {996, 0}, {star_count, 143}})},
        {"the retrace wait", by_wait},
    };
    for (const Case& c : cases) {
        std::vector<FrameLook> looks = run_show(show_frames, c.ahead);
        ASSERT_EQ(looks.size(), size_t{show_frames}) << c.name;
        for (int f = 0; f < show_frames; ++f) {
            ASSERT_TRUE(same_stars(looks[f].stars, reference[f].stars)) << c.name << ", frame " << f;
            ASSERT_EQ(looks[f].random_state, reference[f].random_state) << c.name << ", frame " << f;
            ASSERT_EQ(looks[f].picture, reference[f].picture) << c.name << ", frame " << f;
        }
    }
    for (const char* done : {"some stars", "all stars and some rows", "everything"})
        EXPECT_EQ(wait_did.count(done), 1u) << done;
}

// Entered before a retrace or inside one, with or without time for work
// between its reads, the wait returns within a read of the coming
// retrace's start, as the plain wait does.
TEST_F(WorkAheadTest, RetraceWaitReturnsAtTheComingRetracesStart) {
    start_show();
    for (bool busy : {false, true})
        for (Time lead : {Time{0}, 10 * microsecond, 640 * microsecond, 3000 * microsecond}) {
            u64 k = wait_with_lead(lead, busy);
            EXPECT_TRUE(Vga::retrace_active(pc_.now())) << busy << " " << lead;
            EXPECT_GE(pc_.now(), Vga::retrace_start(k)) << busy << " " << lead;
            EXPECT_LT(pc_.now() - Vga::retrace_start(k), 3 * microsecond) << busy << " " << lead;
            draw_stars();
            draw_crawl();
            draw_title_and_banner();
        }
}

}  // namespace
