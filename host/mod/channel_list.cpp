/*
 * Turns a channel list from the command line into a bit mask. The list is cut at its commas, each
 * item is read as one digit or a pair around a dash, and the caller's mask is written only once
 * the whole list has passed.
 */
#include "host/mod/channel_list.h"

#include <sstream>

namespace host::mod {
namespace {

constexpr int highest_channel = 8;

// A channel number alone, 1 to 8.
bool channel_number(const std::string& text, int& n) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '0' + highest_channel) return false;
    n = text[0] - '0';
    return true;
}

}  // namespace

bool parse_channel_list(const std::string& list, ChannelMask& channels, std::string& error) {
    std::stringstream items(list);
    std::string item;
    ChannelMask found = 0;
    while (std::getline(items, item, ',')) {
        const size_t dash = item.find('-');
        int first = 0, last = 0;
        const bool ok = dash == std::string::npos
                            ? channel_number(item, first) && channel_number(item, last)
                            : channel_number(item.substr(0, dash), first) &&
                                  channel_number(item.substr(dash + 1), last) && first <= last;
        if (!ok) {
            error = "'" + list + "' is not a list of channels 1 to 8 (as 2,4 or 1-3)";
            return false;
        }
        for (int n = first; n <= last; ++n) found = ChannelMask(found | 1u << (n - 1));
    }
    // getline yields no item after a last comma, so "2," is caught here; an empty list leaves
    // found at 0, tested first because back() needs a character.
    if (found == 0 || list.back() == ',') {
        error = "'" + list + "' is not a list of channels 1 to 8 (as 2,4 or 1-3)";
        return false;
    }
    channels = found;
    return true;
}

}  // namespace host::mod
