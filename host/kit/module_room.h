// How large a module an intro can play: the memory a 640 KB PC leaves for
// a module's patterns and samples once the show has what else it needs.
#pragma once

namespace kit {

// Paragraphs free for a module's patterns and samples on a 640 KB software
// PC with a Sound Blaster 16, beside the program, its sound buffers and its
// frame buffers: found by running the built-in show to its first frame
// (0 when no temporary folder can be had for its scratch file).
unsigned module_room_paragraphs();

}  // namespace kit
