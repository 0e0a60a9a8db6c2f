#include "host/common/console_text.h"

#include "machine/cp866.h"

namespace host {
namespace {

constexpr u8 carriage_return = '\r';
constexpr u8 line_feed = '\n';

}  // namespace

std::string ConsoleText::add(u8 byte) {
    std::string text;
    if (byte == carriage_return) {
        carriage_return_waiting_ = true;  // CR CR LF is one line end too
        return text;
    }
    if (carriage_return_waiting_ && byte != line_feed) text = finish();
    carriage_return_waiting_ = false;
    machine::append_cp866(text, byte);
    line_open_ = byte != line_feed;
    return text;
}

std::string ConsoleText::finish() {
    // A CR inside a line still moves the terminal's cursor back, as on DOS.
    std::string text = carriage_return_waiting_ && line_open_ ? "\r" : "";
    carriage_return_waiting_ = false;
    return text;
}

std::string ConsoleText::end_line() {
    std::string text = finish();
    if (line_open_) text += '\n';
    line_open_ = false;
    return text;
}

}  // namespace host
