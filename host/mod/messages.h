// What vumintro-mod says on the terminal: the program's own console (code
// page 866, on standard error), this program's lines after it, and the
// module's header lines.
#pragma once
#include <cstdio>
#include <string>

#include "host/mod/module_facts.h"
#include "machine/machine.h"

namespace host::mod {

// Hands what the program on `m` prints to standard error, as text.
void print_console_to_stderr(machine::Machine& m);
// Ends the line the program's console may have left open.
void end_console_line();
// One line of this program's own on standard error ("vumintro-mod: ..."),
// after the line the program inside may have left open.
void report(const std::string& message);
// The module's header lines on `out`, on lines of their own, for a pass of
// `ticks` in `mode`; a module cut short says so on standard error.
void print_header(const ModuleFacts& facts, int mode, long ticks, std::FILE* out);

}  // namespace host::mod
