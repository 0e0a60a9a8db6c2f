// The program's entry and the start-up steps the hosts and tests reach.
#pragma once
#include "pc/pc.h"

// Runs the whole show, from the command line to the closing text, and ends
// the process through DOS with return code 0 (or through
// fatal_out_of_memory). Never returns.
[[noreturn]] void program_main();

// 1 plus the number of blank-separated words in the command tail of the
// program segment prefix `psp`. Only the blank (20h) separates words; a
// carriage return ends the tail, and so does the end of the prefix.
u16 count_arguments(u16 psp);
