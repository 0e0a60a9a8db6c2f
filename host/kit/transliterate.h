// The user's UTF-8 text turned into the codes 32 to 127 that the intro's
// fonts have: characters with an obvious ASCII form (curly quotes, dashes,
// accented Latin letters, the Cyrillic alphabet, common symbols such as
// EUR for the euro sign or 1/2 for the half) become it, any other is
// refused with its line and column.
#pragma once
#include <string>
#include <vector>

#include "host/kit/fault.h"

namespace kit {

// `text` split into lines (LF or CR LF) and made ASCII; false with `fault`
// at the first character without an ASCII form or the first byte that is
// not UTF-8. A final line end adds no line.
bool ascii_lines(const std::string& text, std::vector<std::string>& lines, Fault& fault);

}  // namespace kit
