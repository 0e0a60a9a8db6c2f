// The module player as the rest of the program sees it.
// player_tick runs inside the sound interrupt; the others in the foreground
// while `playing` is 0.
#pragma once
#include "pc/pc.h"

// While 0, player_tick does nothing. Set by the main sequence after
// load_module; cleared by free_module before it releases any memory.
extern volatile u8 playing;

// Resets every player and module value and allocates the render blocks.
void init_player();
// Loads a MOD file by name into the header image, pattern and sample blocks.
void load_module(const char* path);
// Clears `playing` and releases every block the player obtained.
void free_module();
// One player tick: row, effects, rendering, tick and row advance.
void player_tick();
