// Keys typed at the terminal while a module plays. For as long as this
// lives, a terminal on standard input reads keys at once and does not echo
// them; Ctrl-C still stops the program by its signal. Nothing changes when
// standard input is no terminal or this program runs in the background.
#pragma once
#include <termios.h>

namespace host::mod {

class TerminalKeys {
public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // True once q or Esc has been typed (an arrow key, which starts with
    // Esc too, is not Esc).
    bool quit_typed();

private:
    bool active_ = false;
    bool quit_ = false;
    termios saved_{};
};

}  // namespace host::mod
