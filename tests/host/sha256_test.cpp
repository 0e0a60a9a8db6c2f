// The digest the web page reports a frame by; expectations from another
// implementation (Python's hashlib).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/sha256.h"

namespace {

struct Case {
    std::vector<uint8_t> bytes;
    const char* digest;
};

std::vector<uint8_t> repeated(uint8_t byte, size_t n) { return std::vector<uint8_t>(n, byte); }

std::vector<uint8_t> frame_like() {
    std::vector<uint8_t> bytes(64000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    return bytes;
}

TEST(Sha256, MatchesAnotherImplementation) {
    const Case cases[] = {
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {{'a', 'b', 'c'}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 55 bytes: the length still fits the last block; 56: it needs one more
        {repeated('a', 55), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {repeated('a', 56), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {repeated('a', 64), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {frame_like(), "2683eed3d6de7f352f5ce26d759c279e4e03d574164562ca50f66cae86670e63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(host::sha256_hex(c.bytes.data(), c.bytes.size()), c.digest);
    }
}

}  // namespace
