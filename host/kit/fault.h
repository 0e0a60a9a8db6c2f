// Why the kit refuses an input, and where: the place of the character it
// cannot carry, so that a front end can point at it.
#pragma once
#include <cstddef>
#include <string>

namespace kit {

struct Fault {
    size_t line = 0;    // from 1; 0 when the fault is of the whole input
    size_t column = 0;  // from 1; 0 when the fault is of a whole line or input
    std::string message;
};

}  // namespace kit
