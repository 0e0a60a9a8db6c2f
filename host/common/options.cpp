#include "host/common/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace host {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

const Option* find_option(const CommandLine& line, std::string_view name) {
    for (const Option& option : line.options)
        if (option.name == name) return &option;
    return nullptr;
}

[[noreturn]] void print_and_exit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

// The value of `option` at argv[i], given as "--name=value" or in the next
// word; a word that is itself an option is never taken as a value.
std::string take_value(const Option& option, std::string_view word, int& i, int argc, char** argv) {
    const size_t equals = word.find('=');
    std::string value;
    if (equals != std::string_view::npos) value = word.substr(equals + 1);
    else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("--")) value = argv[++i];
    if (value.empty()) throw OptionError(option.name + " needs a value");
    return value;
}

std::vector<std::string> parse_words(const CommandLine& line, int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") {
            words.insert(words.end(), argv + i + 1, argv + argc);
            break;
        }
        if (word == "-h" || word == "--help") print_and_exit(help_text(line));
        if (word == "--version") print_and_exit(line.program + " " VUMINTRO_VERSION "\n");
        if (!word.starts_with("--")) {
            if (line.words == Words::command_tail) {
                words.insert(words.end(), argv + i, argv + argc);
                break;
            }
            words.emplace_back(word);
            continue;
        }
        const std::string_view name = word.substr(0, word.find('='));
        const Option* option = find_option(line, name);
        if (!option) throw OptionError("unknown option " + std::string(name));
        if (option->value_name.empty()) {
            if (name.size() != word.size()) throw OptionError(option->name + " takes no value");
            option->apply("");
        } else {
            option->apply(take_value(*option, word, i, argc, argv));
        }
    }
    return words;
}

// True when the whole of `text` is one number.
template <typename Number, typename... Format>
bool parse_whole_token(std::string_view text, Number& out, Format... format) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, format...);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string shortest(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

std::vector<std::string> parse_command_line(const CommandLine& line, int argc, char** argv) {
    try {
        return parse_words(line, argc, argv);
    } catch (const OptionError& error) {
        command_line_error(line, error.what());
    }
}

void command_line_error(const CommandLine& line, const std::string& message) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", line.program.c_str(), message.c_str(), line.program.c_str());
    std::exit(2);
}

std::string help_text(const CommandLine& line) {
    std::string text = "usage: " + line.program + " " + line.synopsis + "\n" + line.summary + "\n\noptions:\n";
    auto add = [&text](const std::string& left, const std::string& help) {
        text += "  " + left;
        text += left.size() < 22 ? std::string(22 - left.size(), ' ') : "\n" + std::string(24, ' ');
        text += help + "\n";
    };
    for (const Option& option : line.options)
        add(option.name + (option.value_name.empty() ? "" : " " + option.value_name), option.help);
    add("-h, --help", "show this help and exit");
    add("--version", "show the version and exit");
    if (!line.examples.empty()) text += "\nexamples:\n";
    for (const std::string& example : line.examples) text += "  " + example + "\n";
    return text;
}

unsigned whole_number(std::string_view option, std::string_view text, unsigned low, unsigned high) {
    unsigned value = 0;
    if (!parse_whole_token(text, value, 10) || value < low || value > high)
        throw OptionError(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not " + quoted(text));
    return value;
}

unsigned hex_number(std::string_view option, std::string_view text, unsigned low, unsigned high) {
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
    unsigned value = 0;
    if (!parse_whole_token(digits, value, 16) || value < low || value > high)
        throw OptionError(std::string(option) + " takes a hexadecimal number from " + hex(low) + " to " +
                          hex(high) + ", not " + quoted(text));
    return value;
}

double decimal_number(std::string_view option, std::string_view text, double low, double high) {
    double value = 0;
    // from_chars reads "inf" and "nan" too; the range test refuses both.
    if (!parse_whole_token(text, value) || !std::isfinite(value) || !(value >= low && value <= high))
        throw OptionError(std::string(option) + " takes a number from " + shortest(low) + " to " + shortest(high) +
                          ", not " + quoted(text));
    return value;
}

Option text_option(std::string name, std::string value_name, std::string help, std::string& target) {
    return {std::move(name), std::move(value_name), std::move(help),
            [&target](const std::string& value) { target = value; }};
}

Option switch_option(std::string name, std::string help, bool& target) {
    return {std::move(name), "", std::move(help), [&target](const std::string&) { target = true; }};
}

Option whole_option(std::string name, std::string value_name, std::string help, unsigned& target,
                    unsigned low, unsigned high) {
    return {name, std::move(value_name), std::move(help),
            [&target, name, low, high](const std::string& value) { target = whole_number(name, value, low, high); }};
}

}  // namespace host
