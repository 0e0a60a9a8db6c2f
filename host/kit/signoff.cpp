#include "host/kit/signoff.h"

namespace kit {

bool make_signoff(const std::vector<std::string>& ascii_lines, std::vector<uint8_t>& text, Fault& fault,
                  const std::vector<TypedColumns>& typed) {
    std::vector<std::string> lines = ascii_lines;
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    if (lines.size() > signoff_max_lines) {
        fault = {signoff_max_lines + 1, 0,
                 "the closing text has " + std::to_string(lines.size()) + " lines; the screen shows " +
                     std::to_string(signoff_max_lines)};
        return false;
    }
    text.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i].substr(0, lines[i].find_last_not_of(' ') + 1);
        if (line.size() > signoff_max_columns) {
            fault = {i + 1, i < typed.size() ? typed[i].of(signoff_max_columns) : signoff_max_columns + 1,
                     "line " + std::to_string(i + 1) + " of the closing text has " + std::to_string(line.size()) +
                         " characters; at most " + std::to_string(signoff_max_columns) + " fit a line"};
            return false;
        }
        if (i > 0) text.insert(text.end(), {'\r', '\n'});
        text.insert(text.end(), line.begin(), line.end());
    }
    return true;
}

}  // namespace kit
