// README.TXT of an intro folder: what is in it and how to run it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The text for the folder `dir` as the user named it, with CR LF line
// ends so that DOS's TYPE and EDIT show it as well.
std::vector<uint8_t> readme_text(const std::string& dir);

}  // namespace kit
