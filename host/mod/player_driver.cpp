/*
 * Writes the player's shared channel, position and voice state directly, without loading the
 * module again.
 */
#include "host/mod/player_driver.h"

#include "player/channels.h"
#include "player/mixer.h"
#include "player/voices.h"

namespace host::mod {

void start_song_at(SongStart start) {
    for (ChannelState& c : channels) {
        // Saved first because the reset would clear it, and nothing here gives the channel another
        // block.
        const Block render_block = c.render_block;
        c = ChannelState{};
        c.volume = 64;  // as init_player leaves a channel
        c.render_block = render_block;
    }
    order_pos = start.order;
    row = 0;
    tick = 0;
    speed = start.speed;
    master_volume = full_master_volume;
    clear_voices();
}

void silence_muted_voices(ChannelMask muted) {
    for (uint8_t n = 0; n < max_channels; ++n)
        if ((muted >> n) & 1) voices[n].sounding = 0;
}

}  // namespace host::mod
