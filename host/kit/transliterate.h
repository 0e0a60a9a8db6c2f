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

// Where the user typed the letters of one ASCII line, so that a fault
// found in the letters is reported where the user sees it: `at[k]` is the
// column (from 1, in characters as typed) of the character that letter k
// comes from (both letters of Æ -> AE have its column; a soft hyphen gives
// none), `length` the characters typed on the line. Left empty, the line
// was typed as it is.
struct TypedColumns {
    std::vector<size_t> at{};
    size_t length = 0;

    // The typed column of letter `k` (from 0); past the letters, the
    // column after the typed line.
    size_t of(size_t k) const { return as_is() ? k + 1 : k < at.size() ? at[k] : length + 1; }
    // The characters typed for a line of `letters` letters.
    size_t typed_length(size_t letters) const { return as_is() ? letters : length; }
    bool as_is() const { return at.empty() && length == 0; }
};

// `text` split into lines (LF or CR LF) and made ASCII; false with `fault`
// at the first character without an ASCII form or the first byte that is
// not UTF-8. A final line end adds no line.
bool ascii_lines(const std::string& text, std::vector<std::string>& lines, Fault& fault);

// The same, with where each line's letters were typed.
bool ascii_lines(const std::string& text, std::vector<std::string>& lines, Fault& fault,
                 std::vector<TypedColumns>& typed);

}  // namespace kit
