// The keys vumintro-mod answers while it plays, as a terminal sends them.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace host::mod {

enum class PlayCommand { quit, pause, seek_back, seek_forward, mute, unmute_all, volume_up, volume_down, help };

struct PlayKey {
    PlayCommand command;
    int channel = 0;  // mute: 0..7
    bool operator==(const PlayKey&) const = default;
};

// The commands in bytes a terminal sent in one read. A key sequence (an
// arrow, a function key, Alt and a key) arrives in one read, Esc and the
// rest together, so an Esc alone, or last, is the Esc key. Other keys are
// dropped.
std::vector<PlayKey> play_keys(const char* bytes, size_t count);

// The key table `h` shows.
std::string play_keys_help();

}  // namespace host::mod
