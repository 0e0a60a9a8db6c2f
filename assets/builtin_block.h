// The built-in assets as the program's asset block (pc/asset_block.h).
#pragma once
#include <cstdint>
#include <vector>

std::vector<uint8_t> builtin_asset_block();
