// The closing text the intro prints in text mode after the show: up to 25
// lines of up to 79 characters, so that it fits the 80x25 screen without
// wrapping or scrolling, with CR LF between the lines and none after the
// last, as the built-in one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/asset_folder.h"
#include "host/kit/fault.h"
#include "host/kit/transliterate.h"

namespace kit {

constexpr size_t signoff_max_lines = host::closing_text_lines;
constexpr size_t signoff_max_columns = host::closing_text_columns;

// The closing text of `ascii_lines`; false with `fault` (at the first line
// or character that does not fit, a column of `typed` where it is given:
// where the user typed each line) when it does not fit.
bool make_signoff(const std::vector<std::string>& ascii_lines, std::vector<uint8_t>& text, Fault& fault,
                  const std::vector<TypedColumns>& typed = {});

}  // namespace kit
