/*
 * Writes the tool's terminal text. Console bytes pass through one shared converter, and report and
 * print_header first close the line it may hold open, which keeps the two kinds of output on
 * separate lines.
 */
#include "host/mod/messages.h"

#include "host/common/console_text.h"

namespace host::mod {
namespace {

host::ConsoleText console;

}  // namespace

void print_console_to_stderr(machine::Machine& m) {
    m.set_console_sink([](u8 byte) { std::fputs(console.add(byte).c_str(), stderr); });
}

void end_console_line() { std::fputs(console.end_line().c_str(), stderr); }

void report(const std::string& message) {
    end_console_line();
    std::fprintf(stderr, "vumintro-mod: %s\n", message.c_str());
}

void print_header(const ModuleFacts& facts, int mode, long ticks, std::FILE* out) {
    end_console_line();
    // Flushed so that the ended line shows before the header, which may go to another stream.
    std::fflush(stderr);
    std::fputs(header_lines(facts, mode, ticks).c_str(), out);
    if (facts.truncated) std::fprintf(stderr, "vumintro-mod: the sample data ends early; samples are cut short\n");
    std::fflush(out);
}

}  // namespace host::mod
