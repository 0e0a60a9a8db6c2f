// The command-line options that set up the software PC of a show run:
// card, port, IRQ, memory, the random generator's start state and the
// DOS current directory and the program's assets.
#pragma once
#include <vector>

#include "host/common/options.h"
#include "host/common/show.h"

namespace host {

// Options that store into `show`, which must outlive the parse; --assets
// among them.
std::vector<Option> show_options(ShowOptions& show);
// Just --dos-dir, for a front end without the card options.
Option dos_directory_option(ShowOptions& show);

// --assets DIR: the intro made by vumintro-kit whose assets/ folder is DIR.
Option assets_option(ShowOptions& show);

// Joins words as DOS keeps a command tail: each word preceded by one blank.
std::string command_tail_of(const std::vector<std::string>& words);

}  // namespace host
