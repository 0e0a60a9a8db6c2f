// The ring between the card and the sound device: when the device starts
// taking from it, how its margin grows after underruns, and what it keeps
// when the device is slow.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/common/audio_ring.h"

namespace {

constexpr uint8_t silence = 0x80;

// Bytes 0, 1, 2, ... so that which bytes came out shows what was dropped.
std::vector<uint8_t> counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(first + i);
    return bytes;
}

std::vector<uint8_t> pull(host::AudioRing& ring, size_t n) {
    std::vector<uint8_t> out(n);
    ring.pull(out.data(), n, silence);
    return out;
}

void push(host::AudioRing& ring, const std::vector<uint8_t>& bytes) { ring.push(bytes.data(), bytes.size()); }

TEST(AudioRing, StartsOnceThePrefillIsThereOnTopOfAPull) {
    struct Case {
        size_t pushed;
        bool plays;
        uint8_t first_byte;  // what the device hears first when it plays
    } cases[] = {
        {13, false, 0},  // one short of prefill 10 and a pull of 4
        {14, true, 0},
        {20, true, 6},   // six late bytes beyond that give way: the delay stays the prefill
    };
    for (const Case& c : cases) {
        host::AudioRing ring({10, 5, 30, 100});
        push(ring, counting(c.pushed));
        const std::vector<uint8_t> out = pull(ring, 4);
        EXPECT_EQ(out, c.plays ? counting(4, c.first_byte) : std::vector<uint8_t>(4, silence)) << c.pushed;
        EXPECT_EQ(ring.stats().underruns, 0u);
        if (c.plays) {
            EXPECT_EQ(ring.stats().lowest_left, 10u) << c.pushed;
        }
    }
}

// Each underrun grows the prefill by a step up to the limit, and the ring
// waits for the new prefill before playing again.
TEST(AudioRing, AnUnderrunGrowsThePrefillUpToTheLimit) {
    host::AudioRing ring({10, 8, 30, 200});
    const size_t expected_prefill[] = {18, 26, 30, 30};
    for (size_t expected : expected_prefill) {
        const size_t prefill = ring.stats().prefill;
        push(ring, counting(prefill + 4));
        pull(ring, 4);
        pull(ring, prefill + 1);  // one more than is left: dry
        EXPECT_EQ(ring.stats().prefill, expected);
        push(ring, counting(expected + 3));
        EXPECT_EQ(pull(ring, 4), std::vector<uint8_t>(4, silence)) << "played before the grown prefill was there";
    }
    EXPECT_EQ(ring.stats().underruns, 4u);
    EXPECT_EQ(ring.stats().lowest_left, 0u);
}

TEST(AudioRing, ADryRingAfterTheEndIsNoUnderrun) {
    host::AudioRing ring({10, 5, 30, 100});
    push(ring, counting(14));
    pull(ring, 4);
    ring.close();
    const std::vector<uint8_t> out = pull(ring, 16);
    EXPECT_EQ(out[9], 13);  // the last byte, then silence
    EXPECT_EQ(out[10], silence);
    EXPECT_EQ(ring.stats().underruns, 0u);
    EXPECT_EQ(ring.stats().prefill, 10u);
}

// A stalled device: the ring keeps the newest bytes, so the delay is
// bounded by its capacity.
TEST(AudioRing, WhenFullTheOldestBytesGiveWay) {
    host::AudioRing ring({0, 0, 0, 8});
    push(ring, counting(12));
    const std::vector<uint8_t> out = pull(ring, 8);
    EXPECT_EQ(out, counting(8, 4));
}

TEST(AudioRing, TheLowestLeftIsTheLeastAfterAPull) {
    host::AudioRing ring({10, 5, 30, 100});
    push(ring, counting(14));
    pull(ring, 4);   // 10 left
    pull(ring, 7);   // 3 left
    push(ring, counting(20));
    pull(ring, 4);   // 19 left
    EXPECT_EQ(ring.stats().lowest_left, 3u);
}

}  // namespace
