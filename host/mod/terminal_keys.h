// Keys typed at the terminal while a module plays. For as long as this
// lives, a terminal on standard input reads keys at once and does not echo
// them; Ctrl-C still stops the program by its signal. Nothing changes when
// standard input is no terminal or this program runs in the background.
#pragma once
#include <termios.h>

#include <vector>

#include "host/mod/play_keys.h"

namespace host::mod {

class TerminalKeys {
public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // The keys typed since the last call, without waiting.
    std::vector<PlayKey> typed();
    // Waits up to `milliseconds` for a key.
    void wait(int milliseconds);

private:
    bool active_ = false;
    termios saved_{};
};

}  // namespace host::mod
