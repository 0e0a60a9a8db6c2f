// The software PC's port trace ("<µs> <in|out> <port> <value>", hexadecimal
// port and value, one access a line) read back as a list of accesses.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

struct PortAccess {
    bool out;
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};
inline PortAccess out(uint16_t port, uint8_t value) { return {true, port, value}; }
inline PortAccess in(uint16_t port, uint8_t value) { return {false, port, value}; }

inline std::ostream& operator<<(std::ostream& os, const PortAccess& a) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %04X %02X", a.out ? "out" : "in", a.port, a.value);
    return os << text;
}

using Traffic = std::vector<PortAccess>;

// Every access of the trace; parsing stops at the first line that is not one.
inline Traffic parse_port_trace(const std::string& text) {
    Traffic t;
    std::istringstream lines(text);
    unsigned long long us;
    std::string direction;
    unsigned port, value;
    while (lines >> us >> direction >> std::hex >> port >> value >> std::dec)
        t.push_back({direction == "out", uint16_t(port), uint8_t(value)});
    return t;
}

// Only the accesses to ports first..last.
inline Traffic ports_in(const Traffic& all, uint16_t first, uint16_t last) {
    Traffic t;
    for (const PortAccess& a : all)
        if (a.port >= first && a.port <= last) t.push_back(a);
    return t;
}

// The values written to one port, in order.
inline std::vector<uint8_t> written_to(const Traffic& all, uint16_t port) {
    std::vector<uint8_t> v;
    for (const PortAccess& a : all)
        if (a.out && a.port == port) v.push_back(a.value);
    return v;
}

}  // namespace test
