// The PC keyboard's set-1 scan codes for the keys of a modern keyboard.
// A key is named by its USB HID usage (page 07h, which is what SDL's
// scancodes number) or by the browser's KeyboardEvent.code; one table
// serves the window and the web page.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// The bytes the keyboard controller delivers for a key going down or up:
// the make code, or the make code with bit 7 set for the break; extended
// keys are preceded by E0h. Empty for keys the PC keyboard does not have.
std::vector<uint8_t> set1_codes_for_usage(unsigned usage, bool released);
std::vector<uint8_t> set1_codes_for_code(std::string_view code, bool released);

}  // namespace host
