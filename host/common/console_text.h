// The program's console bytes as text for the host's terminal: code page
// 866 decoded to UTF-8, DOS line ends (CR LF) as LF, and a CR that would
// only return to the start of an empty line dropped. The bytes the program
// wrote on the DOS side are not changed; this is the terminal's view.
#pragma once
#include <string>

#include "pc/types.h"

namespace host {

class ConsoleText {
public:
    // The terminal text for one more byte; empty while a CR waits to see
    // whether an LF follows.
    std::string add(u8 byte);
    // What is still held back, at the end of the output.
    std::string finish();
    // finish(), and a line end if the line has text: before a line of the
    // host's own.
    std::string end_line();
    // True while the current terminal line has text on it.
    bool line_open() const { return line_open_; }
    // True right after a CR, which has put the PC's cursor at column 0.
    bool carriage_return_waiting() const { return carriage_return_waiting_; }

private:
    bool carriage_return_waiting_ = false;
    bool line_open_ = false;
};

}  // namespace host
