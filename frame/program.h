// The program as the front ends and tests see it: how a run starts and
// what they may read of it once it has ended. The front ends reach the
// program through this header alone, never through its globals.
#pragma once
#include "pc/pc.h"

// Runs the whole show, from the command line to the closing text, and ends
// the process through DOS with return code 0 (or through
// fatal_out_of_memory). Never returns.
[[noreturn]] void program_main();

// The random generator's start state for the next program_main. The
// program leaves it as it finds it, so a host fixes it before each run.
void set_random_seed(u16 seed);

// Why start-up stopped short of the show, as read after a run: the frame
// buffers are taken last, after the sound's and the tune's blocks, so what
// they lack is what the show lacked.
struct StartUpStop {
    u8 frame_buffers_refused;     // 0: the show ran; else 1 or 2 of its buffers
    u16 frame_buffer_paragraphs;  // the size of each
    bool music_short;             // the tune's or the mixer's blocks were refused (the show is silent)
};
StartUpStop why_start_up_stopped();

// The program's own colours, those it shows when its assets bring none:
// 768 bytes into `image`, red, green, blue for each of the 256 entries.
void program_palette(u8* image);

// 1 plus the number of blank-separated words in the command tail of the
// program segment prefix `psp`. Only the blank (20h) separates words; a
// carriage return ends the tail, and so does the end of the prefix.
u16 count_arguments(u16 psp);
