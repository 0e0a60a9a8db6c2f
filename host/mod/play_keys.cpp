#include "host/mod/play_keys.h"

namespace host::mod {
namespace {

constexpr char escape = '\x1b';

// The end of the key sequence that starts with the Esc at `i`: CSI
// (Esc [ ... final byte) for arrows and most function keys, SS3 (Esc O x)
// for the rest, Esc and one key for Alt and a key.
size_t after_sequence(const char* keys, size_t count, size_t i) {
    if (i + 2 < count && keys[i + 1] == 'O') return i + 3;
    if (i + 1 < count && keys[i + 1] == '[') {
        size_t j = i + 2;
        while (j < count && !(keys[j] >= 0x40 && keys[j] <= 0x7E)) ++j;
        return j + 1;
    }
    return i + 2;
}

// Right and left arrows: Esc [ C and Esc [ D, or Esc O C and Esc O D in
// the terminal's application mode; no parameters (a modified arrow is not
// a seek).
bool is_arrow(const char* keys, size_t start, size_t end, char final) {
    return end == start + 3 && (keys[start + 1] == '[' || keys[start + 1] == 'O') && keys[start + 2] == final;
}

void plain_key(char key, std::vector<PlayKey>& out) {
    switch (key) {
        case 'q': case 'Q': out.push_back({PlayCommand::quit}); return;
        case ' ': case 'p': case 'P': out.push_back({PlayCommand::pause}); return;
        case '0': out.push_back({PlayCommand::unmute_all}); return;
        case '+': case '=': out.push_back({PlayCommand::volume_up}); return;
        case '-': out.push_back({PlayCommand::volume_down}); return;
        case 'h': case 'H': case '?': out.push_back({PlayCommand::help}); return;
        default: break;
    }
    if (key >= '1' && key <= '8') out.push_back({PlayCommand::mute, key - '1'});
}

}  // namespace

std::vector<PlayKey> play_keys(const char* keys, size_t count) {
    std::vector<PlayKey> out;
    for (size_t i = 0; i < count;) {
        if (keys[i] != escape) {
            plain_key(keys[i], out);
            ++i;
            continue;
        }
        if (i + 1 == count) {
            out.push_back({PlayCommand::quit});
            break;
        }
        const size_t end = after_sequence(keys, count, i);
        if (is_arrow(keys, i, end, 'C')) out.push_back({PlayCommand::seek_forward});
        if (is_arrow(keys, i, end, 'D')) out.push_back({PlayCommand::seek_back});
        i = end;
    }
    return out;
}

std::string play_keys_help() {
    return "keys: space or p pause, left/right one order back/on, 1-8 mute a channel (again: unmute),\n"
           "      0 unmute all, + and - loudspeaker volume, h this help, q or Esc stop\n";
}

}  // namespace host::mod
