// README.TXT of an intro folder: what is in it and how to run it.
#pragma once
#include <cstdint>
#include <vector>

namespace kit {

// The text, with CR LF line ends so that DOS's TYPE and EDIT show it as
// well. It names the folder's files by their places in it, so that it
// holds wherever the folder goes (a ZIP too).
std::vector<uint8_t> readme_text();

}  // namespace kit
