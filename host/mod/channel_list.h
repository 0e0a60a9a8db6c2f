// Lists of channels on the command line: numbers 1 to 8, single or as
// ranges, separated by commas ("2", "1,3", "1-3,6").
#pragma once
#include <string>

#include "host/mod/player_driver.h"

namespace host::mod {

// Sets bit n - 1 of `channels` for each channel n in `list`; false with
// `error` set for anything else.
bool parse_channel_list(const std::string& list, ChannelMask& channels, std::string& error);

}  // namespace host::mod
