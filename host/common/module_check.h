// What the player says of a module file, in words for a host's user: the
// reason it refuses one, and a check of a module's bytes by loading them
// as the program does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "player/module.h"

namespace host {

// Why the player refuses a module with `status`.
std::string module_refusal(ModuleStatus status);

// Loads `bytes` through the player on a software PC of its own, from a
// private temporary folder; "" when the player would play them, otherwise
// its reason.
std::string check_module_bytes(const std::vector<uint8_t>& bytes);

}  // namespace host
