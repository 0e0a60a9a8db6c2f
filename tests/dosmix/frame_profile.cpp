// VUMFRAME.COM: the time each step of the show's frame takes on real DOS,
// without music and without waiting for the retrace. The work the show
// does ahead while it waits (screen/work_ahead.h) is done whole, in the
// same pieces, and timed on its own line, outside the frame's.
//
//   VUMFRAME FRAMES [SKIP]
//
// Sets the screen up as the show does, draws and presents SKIP frames
// untimed (the crawl's text first shows after about 640), then FRAMES
// timed frames, and writes PROFILE.TXT (step_timer.h), with one more line
// for the whole frame, whose longest run is the frame that needs most time.
#include "frame/dos_services.h"
#include "frame/program.h"
#include "pc/pc.h"
#include "screen/crawl.h"
#include "screen/screen.h"
#include "screen/starfield.h"
#include "screen/title.h"
#include "tests/dosmix/step_timer.h"

namespace {

constexpr u8 video_mode_13h = 0x13;
constexpr u8 text_mode_3 = 0x03;

struct Counts {
    u32 frames;
    u32 skipped;
};

// The command tail's first two numbers; a missing one is 0.
Counts counts_from_tail() {
    pc::far_a.set(pc::psp_segment());
    u8 length = pc::far_a.read8(0x80);
    u32 numbers[2] = {0, 0};
    int k = -1;
    bool in_number = false;
    for (u16 i = 0; i < length; ++i) {
        u8 c = pc::far_a.read8(static_cast<u16>(0x81 + i));
        bool digit = c >= '0' && c <= '9';
        if (digit && !in_number && ++k == 2) break;
        in_number = digit;
        if (digit) numbers[k] = numbers[k] * 10 + (c - '0');
    }
    return {numbers[0], numbers[1]};
}

// All the coming frame's work that the show's retrace wait may do, with
// its reads of input status 1; a retrace they meet only holds them up.
void move_stars_ahead() {
    while (move_stars_until_retrace()) {
    }
}
void make_sparkles_ahead() {
    while (make_sparkles_until_retrace()) {
    }
}

void draw_frame() {
    draw_stars();
    draw_crawl();
    draw_title_and_banner();
    move_stars_ahead();
    make_sparkles_ahead();
    present_frame();
}

enum Step { stars, crawl, title, stars_ahead, sparkles_ahead, present, whole_frame, step_count };
const char* const step_names[step_count] = {"draw_stars",       "draw_crawl",          "draw_title_and_banner",
                                             "move_stars_ahead", "make_sparkles_ahead", "present_frame",
                                             "frame"};

bool profile(Counts counts) {
    u32 frames = counts.frames;
    back_buffer = block_allocate(frame_buffer_paragraphs);
    crawl_texture = block_allocate(frame_buffer_paragraphs);
    if (back_buffer == 0 || crawl_texture == 0 || frames == 0) return false;
    pc::bios_set_video_mode(video_mode_13h);
    load_palette();
    init_stars();
    build_crawl_table();
    clear_buffer(crawl_texture);
    clear_buffer(back_buffer);
    for (u32 f = 0; f < counts.skipped; ++f) draw_frame();
    StepTimes times[step_count] = {};
    start_step_timer();
    for (u32 f = 0; f < frames; ++f) {
        u32 before = times[stars].total + times[crawl].total + times[title].total + times[present].total;
        timed(times[stars], [] { draw_stars(); });
        timed(times[crawl], [] { draw_crawl(); });
        timed(times[title], [] { draw_title_and_banner(); });
        timed(times[stars_ahead], [] { move_stars_ahead(); });
        timed(times[sparkles_ahead], [] { make_sparkles_ahead(); });
        timed(times[present], [] { present_frame(); });
        u32 took = times[stars].total + times[crawl].total + times[title].total + times[present].total - before;
        times[whole_frame].total += took;
        if (took > times[whole_frame].longest) times[whole_frame].longest = static_cast<u16>(took);
    }
    stop_step_timer();
    pc::bios_set_video_mode(text_mode_3);
    return write_profile("frames", frames, step_names, times, step_count);
}

}  // namespace

void program_main() { pc::dos_exit(profile(counts_from_tail()) ? 0 : 1); }
