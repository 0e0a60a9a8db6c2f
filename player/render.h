// Rendering a channel for one output half, inside player_tick (sound interrupt).
#pragma once
#include "player/channels.h"

// floor(amiga_clock_constant / (512 × period)) is a period's rate in Hz.
constexpr u32 amiga_clock_constant = 1816010035;

// Resamples one half's worth of the channel's sample, from `position`, into
// its render block at the output rate; a one-shot sample that runs out
// clears `active` and shortens render_count. In stereo only the bytes the
// player's voices are mixed from (every second one, from byte 0) are sure
// to be written; the position moves on by every output byte all the same.
void render_channel(ChannelState& channel);
// Forgets the loop passes kept in the render blocks: for new render blocks
// and new samples.
void forget_kept_passes();
// Points voice n at channel n's rendered bytes, at the channel's volume.
void setup_voice(u8 n, const ChannelState& channel);
