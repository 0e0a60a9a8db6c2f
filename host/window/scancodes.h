// SDL key positions as the PC keyboard's set-1 scan codes.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace host {

// The bytes the keyboard controller delivers for a key going down or up:
// the make code, or the make code with bit 7 set for the break; extended
// keys are preceded by E0h. Empty for keys the PC keyboard does not have.
std::vector<uint8_t> set1_codes(SDL_Scancode key, bool released);

}  // namespace host
