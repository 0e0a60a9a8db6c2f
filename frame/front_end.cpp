// What frame/program.h gives the front ends besides the run itself: the
// few facts of the program's state they may set or read.
#include "frame/program.h"
#include "pc/sound_output.h"
#include "player/module.h"
#include "player/voices.h"
#include "screen/screen.h"
#include "screen/starfield.h"

void set_random_seed(u16 seed) { random_state = seed; }

void program_palette(u8* image) { build_palette(image); }

StartUpStop why_start_up_stopped() {
    StartUpStop stop{0, frame_buffer_paragraphs, false};
    stop.music_short = module_status == ModuleStatus::no_memory ||
                       (sound_output.output_mode != 0 && mix_accumulator == 0);
    if (crawl_texture == 0) stop.frame_buffers_refused = back_buffer == 0 ? 2 : 1;
    return stop;
}
