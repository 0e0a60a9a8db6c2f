// Code page 866, the Cyrillic DOS code page the program's texts are written
// in, decoded for a host terminal.
#pragma once
#include <string>
#include <string_view>

#include "pc/types.h"

namespace machine {

// Appends the UTF-8 form of one CP866 byte (bytes below 80h are ASCII).
void append_cp866(std::string& out, u8 byte);
// The UTF-8 form of a CP866 text.
std::string cp866_to_utf8(std::string_view text);

}  // namespace machine
