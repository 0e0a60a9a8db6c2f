#include "host/mod/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

namespace host::mod {
namespace {

constexpr char escape = '\x1b';

// The end of the key sequence that starts with the Esc at `i`: CSI
// (Esc [ ... final byte) for arrows and most function keys, SS3 (Esc O x)
// for the rest, Esc and one key for Alt and a key.
ssize_t after_sequence(const char* keys, ssize_t count, ssize_t i) {
    if (i + 2 < count && keys[i + 1] == 'O') return i + 3;
    if (i + 1 < count && keys[i + 1] == '[') {
        ssize_t j = i + 2;
        while (j < count && !(keys[j] >= 0x40 && keys[j] <= 0x7E)) ++j;
        return j + 1;
    }
    return i + 2;
}

// A lone Esc, or q: a key sequence arrives in one read, Esc and the rest
// together.
bool quits(const char* keys, ssize_t count) {
    for (ssize_t i = 0; i < count;) {
        if (keys[i] == 'q' || keys[i] == 'Q') return true;
        if (keys[i] != escape) {
            ++i;
            continue;
        }
        if (i + 1 == count) return true;
        i = after_sequence(keys, count, i);
    }
    return false;
}

}  // namespace

TerminalKeys::TerminalKeys() {
    // A background job that touched the terminal would be stopped by it.
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios keys = saved_;
    keys.c_lflag &= tcflag_t(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
}

TerminalKeys::~TerminalKeys() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

bool TerminalKeys::quit_typed() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (active_ && !quit_ && poll(&input, 1, 0) == 1 && (input.revents & POLLIN)) {
        char keys[64];
        const ssize_t count = read(STDIN_FILENO, keys, sizeof keys);
        if (count <= 0) break;
        quit_ = quits(keys, count);
    }
    return quit_;
}

}  // namespace host::mod
