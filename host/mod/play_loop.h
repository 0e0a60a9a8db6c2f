// vumintro-mod's way to play, as the intro plays: the program finds the
// card model, starts it, loads the module, and the card's own interrupt
// runs the player while this loop lets the machine's clock run on, one
// tick at a time, and answers the keys. The host's part of each tick (the
// muted channels kept out of the mix, the ticks counted) runs right after
// the program's interrupt service.
#pragma once
#include <string>
#include <vector>

#include "host/mod/module_facts.h"
#include "host/mod/play_keys.h"
#include "host/mod/player_driver.h"
#include "machine/machine.h"

namespace host::mod {

// What the loop asks of the terminal and the loudspeaker.
class PlayControls {
public:
    virtual ~PlayControls() = default;
    // The keys typed since the last call.
    virtual std::vector<PlayKey> keys() = 0;
    // While paused: waits a little for a key.
    virtual void wait_paused() = 0;
    // Holds the loudspeaker or lets it play on.
    virtual void set_paused(bool paused) = 0;
    // The loudspeaker's volume `steps` steps up or down; the new percentage.
    virtual int step_volume(int steps) = 0;
    // Text for the terminal (progress lines, messages).
    virtual void show(const std::string& text) = 0;
    // The module is loaded; a pass from the start order lasts `ticks`.
    virtual void loaded(const ModuleFacts& facts, long ticks) = 0;
};

struct PlayRequest {
    std::string file;      // as the user named it
    std::string dos_name;  // as the program opens it
    int mode = 3;
    int start_order = 0;  // its speed: the song's on its first arrival there
    long ticks = -1;  // a fixed length in all; -1: `passes` passes of the song
    int passes = 1;   // 0: for ever
    ChannelMask muted = 0;
    bool progress = false;  // a progress line every half second
};

struct PlayOutcome {
    std::string failure;  // the card model or the module refused; empty when it played
    bool quit = false;    // q or Esc
};

// Plays on `m`, whose card matches the request's mode, as the program run
// there; until the length is played, a quit key or a stop signal.
PlayOutcome play_on_machine(machine::Machine& m, const PlayRequest& request, PlayControls& controls);

}  // namespace host::mod
