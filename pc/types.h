// Fixed-width integer names used by every program folder.
// Freestanding: <stdint.h> is one of the headers a freestanding compiler provides.
#pragma once
#include <stdint.h>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
