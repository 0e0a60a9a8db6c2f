// The cost of composing one frame on the software PC: stars, crawl, title
// and banner, present. The retrace wait is left out: it only waits.
#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "screen/crawl.h"
#include "screen/screen.h"
#include "screen/starfield.h"
#include "screen/title.h"

namespace {

// A machine with the picture set up as the main sequence does, run for
// long enough that the crawl ring is full of text.
struct Picture {
    machine::Machine pc;
    Picture() {
        back_buffer = block_allocate(frame_bytes / 16);
        crawl_texture = block_allocate(frame_bytes / 16);
        load_palette();
        init_stars();
        build_crawl_table();
        clear_buffer(crawl_texture);
        clear_buffer(back_buffer);
        for (int frame = 0; frame < 2000; ++frame) compose();
    }
    static void compose() {
        draw_stars();
        draw_crawl();
        draw_title_and_banner();
        present_frame();
    }
};

void BM_Frame(benchmark::State& state) {
    Picture picture;
    for (auto _ : state) Picture::compose();
}
BENCHMARK(BM_Frame);

template <void (*step)()>
void BM_Step(benchmark::State& state) {
    Picture picture;
    for (auto _ : state) step();
}
BENCHMARK(BM_Step<draw_stars>)->Name("BM_Stars");
BENCHMARK(BM_Step<draw_crawl>)->Name("BM_Crawl");
BENCHMARK(BM_Step<draw_title_and_banner>)->Name("BM_TitleAndBanner");
BENCHMARK(BM_Step<present_frame>)->Name("BM_Present");

}  // namespace

BENCHMARK_MAIN();
