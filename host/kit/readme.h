// README.TXT of an intro folder: what is in it and how to run it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The text for an intro whose DOS program is `program` (VUMINTRO.COM or
// VUMINTRO.EXE), with CR LF line ends so that DOS's TYPE and EDIT show it
// as well. It names the folder's files by their places in it, so that it
// holds wherever the folder goes (a ZIP too).
std::vector<uint8_t> readme_text(const std::string& program);

// Whether `text` is a README.TXT the kit wrote, the mark of a folder it made.
bool is_kit_readme(const std::vector<uint8_t>& text);

}  // namespace kit
