/*
 * Holds the terminal on standard input in a mode without line buffering or echo for the object's
 * lifetime, and turns waiting bytes into play keys. The constructor records in active_ whether the
 * change took hold; the destructor, typed and wait go by that flag.
 */
#include "host/mod/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

namespace host::mod {

TerminalKeys::TerminalKeys() {
    // A background job that touched the terminal would be stopped by it.
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios keys = saved_;
    keys.c_lflag &= tcflag_t(~(ICANON | ECHO));
    // With both at zero a read returns at once, even with nothing typed.
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
}

TerminalKeys::~TerminalKeys() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

std::vector<PlayKey> TerminalKeys::typed() {
    std::vector<PlayKey> keys;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (active_ && poll(&input, 1, 0) == 1 && (input.revents & POLLIN)) {
        char bytes[64];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        // At end of input poll can keep reporting readable; without this the loop would spin.
        if (count <= 0) break;
        for (const PlayKey& k : play_keys(bytes, size_t(count))) keys.push_back(k);
    }
    return keys;
}

void TerminalKeys::wait(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (active_) poll(&input, 1, milliseconds);
    else usleep(useconds_t(milliseconds) * 1000);
}

}  // namespace host::mod
