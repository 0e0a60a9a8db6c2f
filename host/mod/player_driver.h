// What the host does to the player between two ticks, in the foreground or
// right after a tick inside the card's interrupt: start the song at an
// order position, and keep channels out of the mix. The player itself
// knows nothing of either.
#pragma once
#include <cstdint>

#include "host/mod/song_walk.h"

namespace host::mod {

// Bit n set: channel n is muted.
using ChannelMask = uint8_t;

// The player as a fresh load leaves it, but at row 0 of `start.order` and
// at `start.speed`; no voice sounds. The next tick plays that row.
void start_song_at(SongStart start);

// Keeps the voices of the muted channels out of the next mix. Called after
// every tick: each tick sets the voices of the channels it rendered.
void silence_muted_voices(ChannelMask muted);

}  // namespace host::mod
