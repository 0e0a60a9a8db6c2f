// Command lines of the host programs. Options start with "--" (plus -h);
// an option takes at most one value, the next word or after "=". Numbers
// are whole tokens, finite and in a stated range. A bad command line gets
// one line naming the fault, a pointer to --help, and exit status 2.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A fault in the command line; parse_command_line reports it and exits 2.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Option {
    std::string name;        // "--frames"
    std::string value_name;  // "N" in the help; empty for a switch
    std::string help;        // one line for --help
    // Takes the value (empty for a switch); throws OptionError if it is bad.
    std::function<void(const std::string& value)> apply;
};

// What the words that are not options mean.
enum class Words {
    operands,      // files and the like, anywhere among the options
    command_tail,  // the first such word, or "--", ends the options: the rest is the tail
};

struct CommandLine {
    std::string program;   // "vumintro-record"
    std::string synopsis;  // the usage line after the program name
    std::string summary;   // what the program does, a sentence or two
    std::vector<Option> options;
    std::vector<std::string> examples;
    Words words = Words::operands;
};

// Applies the options of argv[1..] in order and returns the other words
// (with Words::command_tail: the tail's words). -h/--help prints the help
// and --version the version on standard output, then exit 0. A fault
// (unknown option, missing value, an apply that throws) ends the process.
std::vector<std::string> parse_command_line(const CommandLine& line, int argc, char** argv);

// Reports a fault found after parsing (a clash of options, a missing
// operand) in the same form as parse_command_line: one line, exit 2.
[[noreturn]] void command_line_error(const CommandLine& line, const std::string& message);

// The help text: usage, every option, the examples.
std::string help_text(const CommandLine& line);

// Strict numbers; each throws OptionError with the range in the message.
unsigned whole_number(std::string_view option, std::string_view text, unsigned low, unsigned high);
unsigned hex_number(std::string_view option, std::string_view text, unsigned low, unsigned high);
double decimal_number(std::string_view option, std::string_view text, double low, double high);

// Ready-made options that store into `target`.
Option text_option(std::string name, std::string value_name, std::string help, std::string& target);
Option switch_option(std::string name, std::string help, bool& target);
Option whole_option(std::string name, std::string value_name, std::string help, unsigned& target,
                    unsigned low, unsigned high);

}  // namespace host
