// Rendering and mixing: the fixed-point helpers, frequencies and steps,
// one-shot and looped rendering, the mono sums, the clip table and the
// stereo placement.
#include <algorithm>
#include <random>

#include "assets/assets.h"
#include "player/fixed_point.h"
#include "player/render.h"
#include "tests/player/tick_recorder.h"

namespace {

using test::PlayerMachine;

TEST(FixedPoint, DivideMatchesWideArithmetic) {
    std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {44100, 44100}, {22222, 44100}, {8287, 22222}, {4143, 45454}, {0xFFFFFFFF, 0xFFFFFFFF},
        {0xFFFFFF, 1}, {0x80000000, 0xFFFFFFFF}, {1, 0xFFFFFFFF}, {0xFFFFFFFF, 0x80000001}, {7, 3},
        {0xFFFFFFFF, 0x1000000}, {0xFFFFFFFF, 0x1000001}, {0xFFFFFFFF, 0xFFFFFF}};  // either side of one division's reach
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) cases.push_back({random(), random() >> (random() % 32)});
    for (auto [a, b] : cases) {
        if (b == 0) continue;
        uint64_t expected = ((uint64_t(a) << 8) / b) & 0xFFFFFFFF;
        ASSERT_EQ(fixed_div(a, b), uint32_t(expected)) << a << " / " << b;
    }
    EXPECT_EQ(fixed_div(5, 0), 0u);
}

TEST(FixedPoint, MultiplyMatchesWideArithmetic) {
    std::vector<std::pair<int32_t, int32_t>> cases = {
        {256, 256}, {-256, 256}, {444 * 256, 512}, {-1, 1}, {-1, -1}, {INT32_MIN, INT32_MIN},
        {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}, {-300, 7}, {0, -5},
        {INT32_MIN, 256}, {INT32_MAX, 256}, {-1, 256}, {256, -256}};  // times 1.0, both signs
    std::mt19937 random(2);
    for (int i = 0; i < 2000; ++i) cases.push_back({int32_t(random()), int32_t(random()) >> (random() % 32)});
    for (auto [a, b] : cases) {
        int64_t expected = (int64_t(a) * int64_t(b)) >> 8;
        ASSERT_EQ(fixed_mul(a, b), int32_t(uint32_t(uint64_t(expected)))) << a << " * " << b;
    }
}

TEST(Render, FrequenciesAndSteps) {
    struct Case {
        uint16_t period;
        uint32_t rate;
        uint32_t frequency, step;
    } cases[] = {
        {856, 45454, 4143, 23}, {428, 22222, 8287, 95}, {214, 22222, 16574, 190},
        {113, 22222, 31388, 361}, {428, 44100, 8287, 48},
    };
    for (const auto& c : cases) {
        PlayerMachine pcm;
        pcm.run([&] {
            PlayerMachine::start_output({c.rate, false, 444});
            init_player();
            ChannelState& ch = channels[0];
            ch.sample_block = block_allocate(64);  // 1024 bytes, one looped sample
            ch.loop_length = 1024;
            ch.end_position = 1024 << 8;
            ch.period = c.period;
            render_channel(ch);
            EXPECT_EQ(ch.frequency, c.frequency) << c.period;
            EXPECT_EQ(ch.position, 444 * c.step % (1024 << 8)) << c.period;
        });
    }
}

// Renders one tick of `data` on channel 0 at period 428 (step 95) in mode 1.
struct Rendered {
    std::vector<uint8_t> bytes;
    uint16_t count;
    uint8_t active;
    uint32_t position;
};

Rendered render_once(const std::vector<uint8_t>& data, uint16_t loop_start, uint16_t loop_length,
                     uint32_t position = 0) {
    PlayerMachine pcm;
    Rendered out{};
    pcm.run([&] {
        PlayerMachine::start_output(test::mono_22222);
        init_player();
        ChannelState& ch = channels[0];
        ch.sample_block = block_allocate(uint16_t(data.size() / 16 + 1));
        std::copy(data.begin(), data.end(), pcm.machine().memory() + (uint32_t(ch.sample_block) << 4));
        ch.end_position = uint32_t(data.size()) << 8;
        ch.loop_start = loop_start;
        ch.loop_length = loop_length;
        ch.position = position;
        ch.period = 428;
        ch.active = 1;
        render_channel(ch);
        const uint8_t* r = pcm.block(ch.render_block);
        out = {std::vector<uint8_t>(r, r + ch.render_count), ch.render_count, ch.active, ch.position};
    });
    return out;
}

std::vector<uint8_t> ramp(int n) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(uint8_t(i));
    return v;
}

TEST(Render, OneShotStopsAtItsEnd) {
    struct Case {
        const char* what;
        int bytes;
        uint32_t position;
        uint16_t count;
        uint8_t active;
    } cases[] = {
        {"36 bytes last 98 output bytes", 36, 0, 98, 0},
        {"ends exactly after the half: still active", 444 * 95 / 256 + 1, 0, 444, 1},
        {"position past the end: nothing", 64, 0x9000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rendered r = render_once(ramp(c.bytes), 0, 2, c.position);  // a loop of 2 bytes: one-shot
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.active, c.active);
        for (uint16_t k = 0; k < r.count; ++k) ASSERT_EQ(r.bytes[k], (k * 95 + c.position) >> 8) << k;
    }
}

TEST(Render, LoopRestartsExactlyAtItsStart) {
    // Loop over bytes 2..5: the position goes back to 2.0 whatever it overshot.
    Rendered r = render_once(ramp(8), 2, 4);  // step 95
    const uint8_t expected[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5,
                                2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 2, 2};
    ASSERT_EQ(r.count, 444);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + 30),
              std::vector<uint8_t>(std::begin(expected), std::end(expected)));
}

TEST(Render, PositionPastTheLoopEnd) {
    // Loop over bytes 2..5 of 8, step 95. Inside the data the byte at the
    // position is read before the end test takes it back; past the data
    // there is no byte to read, so the loop start comes first.
    struct Case {
        const char* what;
        uint32_t position;
        std::vector<uint8_t> first;
    } cases[] = {
        {"at the loop end", 6 << 8, {6, 2, 2, 2, 3}},
        {"on the last byte of the data", (7 << 8) + 200, {7, 2, 2, 2, 3}},
        {"at the end of the data", 8 << 8, {2, 2, 2, 3, 3}},
        {"far past the data (an offset)", 0x10000, {2, 2, 2, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rendered r = render_once(ramp(8), 2, 4, c.position);
        ASSERT_EQ(r.count, 444);
        EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + 5), c.first);
    }
}

// Inside run: the output started in the case's mode and channel 0 on
// `data` (in a block of `paragraphs`) from the case's loop, position and
// period, rendered for one half.
template <typename Case>
ChannelState& render_once_on_channel_0(PlayerMachine& pcm, const Case& c, const std::vector<uint8_t>& data,
                                       uint16_t paragraphs) {
    PlayerMachine::start_output(c.mode);
    init_player();
    ChannelState& ch = channels[0];
    ch.sample_block = block_allocate(paragraphs);
    std::copy(data.begin(), data.end(), pcm.machine().memory() + (uint32_t(ch.sample_block) << 4));
    ch.end_position = uint32_t(data.size()) << 8;
    ch.loop_start = c.loop_start;
    ch.loop_length = c.loop_length;
    ch.position = c.position;
    ch.period = c.period;
    ch.active = 1;
    render_channel(ch);
    return ch;
}

TEST(Render, MatchesTheByteByByteAlgorithm) {
    // Every case against the algorithm itself: each byte read at position / 256
    // (modulo 65536), the end or loop test after every byte.
    struct Case {
        const char* what;
        uint32_t size;
        uint16_t loop_start, loop_length;
        uint32_t position;
        uint16_t period;
        test::OutputMode mode;
    } cases[] = {
        {"long loop, many wraps", 3000, 1000, 1500, 0x12345, 113, test::mono_45454},
        {"loop just long enough to count runs", 200, 100, 12, 0x6480, 428, test::mono_22222},
        {"loop just too short to count runs", 200, 100, 11, 0x6480, 428, test::mono_22222},
        {"loop of 3 bytes at a high pitch", 64, 10, 3, 0, 113, test::stereo_44100},
        {"one-shot ending inside the half", 150, 0, 0, 0x80, 214, test::mono_22222},
        {"one-shot lasting the whole half", 8000, 0, 2, 0x1FF, 113, test::stereo_44100},
        {"stereo, counted runs starting on odd bytes", 400, 50, 101, 0x3456, 113, test::stereo_44100},
        {"stereo, one-shot ending after an odd count", 302, 0, 0, 0, 113, test::stereo_44100},
        {"one-shot from its last byte", 100, 0, 0, 99 * 256 + 255, 856, test::mono_45454},
        {"loop end met exactly by a step", 200, 100, 40, 140 * 256 - 95 * 50, 428, test::mono_22222},
        {"sample end met exactly by a step", 150, 0, 0, 150 * 256 - 95 * 100, 428, test::mono_22222},
        {"past the loop, inside the data", 3000, 1000, 1500, 2900 * 256 + 17, 113, test::mono_45454},
        {"past the data, counted runs", 3000, 1000, 1500, 3000 * 256, 113, test::mono_45454},
        {"past the loop, inside the data, short loop", 64, 10, 3, 40 * 256, 113, test::stereo_44100},
    };
    std::mt19937 random(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data(c.size);
        for (uint8_t& b : data) b = uint8_t(random());
        PlayerMachine pcm;
        pcm.run([&] {
            ChannelState& ch = render_once_on_channel_0(pcm, c, data, uint16_t(c.size / 16 + 1));

            uint32_t step = fixed_div(ch.frequency, c.mode.rate);
            uint32_t position = c.position;
            std::vector<uint8_t> expected;
            if (c.loop_length > 2) {
                uint32_t begin = uint32_t(c.loop_start) << 8, end = uint32_t(c.loop_start + c.loop_length) << 8;
                if (position >= ch.end_position) position = begin;
                while (expected.size() < c.mode.half) {
                    expected.push_back(data[uint16_t(position >> 8)]);
                    position += step;
                    if (position >= end) position = begin;
                }
            } else {
                while (expected.size() < c.mode.half && position < ch.end_position) {
                    expected.push_back(data[uint16_t(position >> 8)]);
                    position += step;
                }
            }
            const uint8_t* r = pcm.block(ch.render_block);
            ASSERT_EQ(ch.render_count, expected.size());
            // In stereo the mix reads every second byte, and only those need be rendered.
            size_t every = c.mode.stereo ? 2 : 1;
            for (size_t k = 0; k < expected.size(); k += every) ASSERT_EQ(r[k], expected[k]) << "byte " << k;
            EXPECT_EQ(ch.position, position);
            EXPECT_EQ(ch.active, expected.size() == c.mode.half ? 1 : 0);
        });
    }
}

// A short loop is tiled from one pass, and the pass is kept from one half
// to the next: every half of a held note, a new pitch, another sample with
// the same loop and a moved loop must each give the bytes of the loop
// played byte by byte.
TEST(Render, KeptLoopPassFollowsItsNote) {
    struct Tick {
        const char* what;
        uint16_t period;
        int sample;  // of two with the same loop, different bytes
        uint16_t loop_start;
    } ticks[] = {
        {"first half of the note", 113, 0, 10}, {"held", 113, 0, 10},  {"held again", 113, 0, 10},
        {"new pitch", 120, 0, 10},              {"other sample", 120, 1, 10}, {"loop moved", 120, 1, 11},
        {"held after the move", 120, 1, 11},    {"back to the first note", 113, 0, 10},
    };
    std::mt19937 random(6);
    // Mono twice: the second run's blocks are where the first run's were,
    // with other bytes, and begin with the note the first one ended with;
    // a new player keeps nothing from an old one.
    for (const test::OutputMode& mode : {test::mono_22222, test::mono_22222, test::stereo_44100}) {
        SCOPED_TRACE(mode.stereo ? "stereo" : "mono");
        PlayerMachine pcm(640, false, false);  // the window forms, as on DOS
        pcm.run([&] {
            PlayerMachine::start_output(mode);
            init_player();
            std::vector<uint8_t> data[2];
            Block samples[2];
            for (int i = 0; i < 2; ++i) {
                data[i].resize(64);
                for (uint8_t& b : data[i]) b = uint8_t(random());
                samples[i] = block_allocate(4);
                std::copy(data[i].begin(), data[i].end(), pcm.machine().memory() + (uint32_t(samples[i]) << 4));
            }
            ChannelState& ch = channels[0];
            ch.end_position = 64 << 8;
            ch.loop_length = 5;
            ch.active = 1;
            for (const Tick& t : ticks) {
                SCOPED_TRACE(t.what);
                ch.sample_block = samples[t.sample];
                ch.loop_start = t.loop_start;
                ch.period = t.period;
                uint32_t position = ch.position;
                render_channel(ch);
                uint32_t step = fixed_div(ch.frequency, mode.rate);
                uint32_t begin = uint32_t(t.loop_start) << 8, end = uint32_t(t.loop_start + 5) << 8;
                if (position >= ch.end_position) position = begin;
                const uint8_t* r = pcm.block(ch.render_block);
                for (size_t k = 0; k < mode.half; ++k) {
                    if (!mode.stereo || k % 2 == 0) {
                        ASSERT_EQ(r[k], data[t.sample][uint16_t(position >> 8)]) << "byte " << k;
                    }
                    position += step;
                    if (position >= end) position = begin;
                }
                EXPECT_EQ(ch.position, position);
            }
        });
    }
}

// Mixes voices 0.. each holding `data` at `volume`, in the given mode; the sums.
std::vector<int16_t> mix_sums(const std::vector<std::vector<int8_t>>& data, uint8_t volume,
                              test::OutputMode mode, std::vector<uint8_t>* output = nullptr,
                              uint32_t source_rate = 0) {
    PlayerMachine pcm;
    std::vector<int16_t> sums;
    pcm.run([&] {
        PlayerMachine::start_output(mode);
        for (size_t n = 0; n < data.size(); ++n) {
            VoiceRecord& v = voices[n];
            v = VoiceRecord{};
            v.source_block = block_allocate(64);
            std::copy(data[n].begin(), data[n].end(),
                      reinterpret_cast<int8_t*>(pcm.machine().memory() + (uint32_t(v.source_block) << 4)));
            v.source_length = uint32_t(data[n].size());
            v.source_rate = source_rate != 0 ? source_rate : mode.rate;
            v.mix_volume = volume;
            v.pan = (n & 1) != 0 ? 0 : 255;
            v.sounding = 1;
        }
        sound_output.current_half = 0;
        clear_accumulator();
        mix_all_voices();
        convert_to_output();
        const int16_t* acc = reinterpret_cast<const int16_t*>(pcm.block(mix_accumulator));
        sums.assign(acc, acc + mode.half);
        if (output) *output = pcm.dma_half();
        for (size_t n = 0; n < data.size(); ++n) EXPECT_EQ(voices[n].sounding, 0);
    });
    return sums;
}

TEST(Mixer, MonoSumsOfOneVoice) {
    struct Case {
        uint8_t volume;
        int8_t sample;
        int16_t sum;
    } cases[] = {{64, 127, 31}, {64, -128, -32}, {64, -1, -1}, {64, 1, 0},
                 {255, 127, 126}, {255, -128, -128}, {0, 127, 0}};
    for (const auto& c : cases) {
        auto sums = mix_sums({{c.sample, c.sample}}, c.volume, test::mono_22222);
        EXPECT_EQ(sums[0], c.sum) << int(c.volume) << " " << int(c.sample);
        EXPECT_EQ(sums[1], c.sum);
        EXPECT_EQ(sums[2], 0);  // past the voice's data
    }
}

TEST(Mixer, EightVoicesClipToTheOutputRange) {
    struct Case {
        int8_t sample;
        int16_t sum;
        uint8_t output;
    } cases[] = {{127, 248, 255}, {-128, -256, 0}, {0, 0, 128}, {16, 32, 160}};
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        auto sums = mix_sums(std::vector<std::vector<int8_t>>(8, {c.sample}), 64, test::mono_22222, &out);
        EXPECT_EQ(sums[0], c.sum);
        EXPECT_EQ(out[0], c.output);
        EXPECT_EQ(out[1], 128);
    }
}

TEST(Mixer, ClipTable) {
    PlayerMachine pcm;
    pcm.run([&] {
        PlayerMachine::start_output(test::mono_22222);
        const uint8_t* t = pcm.block(clip_table);
        struct Case {
            int entry, value;
        } cases[] = {{0, 0}, {2816, 0}, {2817, 1}, {2944, 128}, {3070, 254}, {3071, 255}, {5887, 255}};
        for (const auto& c : cases) EXPECT_EQ(t[c.entry], c.value) << c.entry;
        for (int j = 2817; j < 3071; ++j) ASSERT_EQ(t[j], j - 2816);
    });
}

TEST(Mixer, StereoPlacesEvenVoicesFirst) {
    // Voice 0 (pan 255) in the first byte of each frame, voice 1 (pan 0) in
    // the second; frame k takes source byte 2k.
    std::vector<int8_t> even, odd;
    for (int i = 0; i < 880; ++i) {
        even.push_back(int8_t(i % 2 == 0 ? 100 : -100));
        odd.push_back(int8_t(i % 2 == 0 ? -60 : 60));
    }
    auto sums = mix_sums({even, odd}, 64, test::stereo_44100);
    for (int k = 0; k < 440; ++k) {
        ASSERT_EQ(sums[2 * k], (100 * 64) >> 8) << k;
        ASSERT_EQ(sums[2 * k + 1], (-60 * 64) >> 8) << k;
    }
}

TEST(Mixer, HalfRateVoiceRepeatsEachSourceByte) {
    auto sums = mix_sums({{10, 20, 30, 40}}, 255, test::mono_22222, nullptr, 22222 / 2);
    std::vector<int16_t> first(sums.begin(), sums.begin() + 10);
    EXPECT_EQ(first, (std::vector<int16_t>{9, 9, 19, 19, 29, 29, 39, 39, 0, 0}));
}

TEST(Mixer, LongVoiceGoesOnOverThreeHalves) {
    PlayerMachine pcm;
    pcm.run([&] {
        PlayerMachine::start_output(test::mono_22222);
        VoiceRecord& v = voices[5];
        v.source_block = block_allocate(64);
        for (int i = 0; i < 1000; ++i) pcm.machine().memory()[(uint32_t(v.source_block) << 4) + i] = 64;
        v = {v.source_block, 0, 1000, 0, 22222, 255, 255, 1};
        std::vector<int> counts;
        for (int half = 0; half < 3; ++half) {
            clear_accumulator();
            mix_all_voices();
            const int16_t* acc = reinterpret_cast<const int16_t*>(pcm.block(mix_accumulator));
            counts.push_back(int(std::count(acc, acc + 444, 63)));
        }
        EXPECT_EQ(counts, (std::vector<int>{444, 444, 112}));
        EXPECT_EQ(v.sounding, 0);
    });
}

TEST(Mixer, StereoPassMatchesItsDefinition) {
    // sum first_sum + 2k += (source[start + floor(k × step / 256)] × m) >> 8, the
    // index modulo 65536: the one-to-one step in stretches, an index that wraps
    // and steps of 1.5 and with fractions through the general loop.
    struct Case {
        const char* what;
        uint16_t start;
        uint32_t frame_step;
        uint16_t frames;
        uint8_t m;
        uint16_t first_sum;
    } cases[] = {
        {"one to one, second slot, several stretches", 5, 512, 300, 200, 1},
        {"one to one, first slot, one frame", 0, 512, 1, 255, 0},
        {"one to one but the index wraps", 65500, 512, 40, 64, 0},
        {"a step of 1.5 per byte", 7, 768, 200, 99, 1},
        {"a step with a fraction, carried over many frames", 3, 701, 430, 77, 0},
        {"a step with a fraction and an index that wraps", 65400, 645, 300, 180, 1},
    };
    std::mt19937 random(4);
    std::vector<int8_t> source(65536);
    for (int8_t& b : source) b = int8_t(random());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerMachine pcm;
        pcm.run([&] {
            PlayerMachine::start_output(test::stereo_44100);
            Block block = block_allocate(4096);
            std::copy(source.begin(), source.end(),
                      reinterpret_cast<int8_t*>(pcm.machine().memory() + (uint32_t(block) << 4)));
            int16_t* acc = reinterpret_cast<int16_t*>(pcm.machine().memory() + (uint32_t(mix_accumulator) << 4));
            std::vector<int16_t> expected(880);
            for (int i = 0; i < 880; ++i) expected[i] = acc[i] = int16_t(random() % 2000 - 1000);
            for (uint32_t k = 0; k < c.frames; ++k)
                expected[c.first_sum + 2 * k] += (source[uint16_t(c.start + ((k * c.frame_step) >> 8))] * c.m) >> 8;
            mix_stereo_slot(block, c.start, c.frame_step, c.frames, c.m, c.first_sum);
            EXPECT_EQ(std::vector<int16_t>(acc, acc + 880), expected);
        });
    }
}

// The mixer's look-up path (a 386's) on the host: a product table gives
// (b × m) >> 8 for every source byte b and multiplier m. A pass takes the
// table the second time in a row that its source comes with the same
// multiplier, so each multiplier is mixed twice.
TEST(Mixer, ProductTablesGiveThePlainProductOfEveryPair) {
    PlayerMachine pcm(640, true);
    pcm.run([&] {
        PlayerMachine::start_output(test::stereo_44100);
        Block block = block_allocate(32);
        int8_t* source = reinterpret_cast<int8_t*>(pcm.machine().memory() + (uint32_t(block) << 4));
        for (int k = 0; k < 256; ++k) source[2 * k] = int8_t(k);  // the frames' bytes: every value once
        int16_t* acc = reinterpret_cast<int16_t*>(pcm.machine().memory() + (uint32_t(mix_accumulator) << 4));
        for (int m = 0; m < 256; ++m) {
            for (int pass = 0; pass < 2; ++pass) {
                std::fill(acc, acc + 512, int16_t(0));
                mix_stereo_slot(block, 0, 2 * 256, 256, uint8_t(m), 0);
                for (int k = 0; k < 256; ++k)
                    ASSERT_EQ(acc[2 * k], (int8_t(k) * m) >> 8) << "byte " << k << ", multiplier " << m
                                                                  << ", pass " << pass;
            }
        }
    });
}

// The whole tune through the look-up path gives the bytes of the plain one
// in every output mode, the tables kept per source block as voices change.
TEST(Mixer, LookUpPathPlaysTheTuneAsThePlainPath) {
    const std::vector<uint8_t> tune(asset_builtin_module, asset_builtin_module + asset_builtin_module_size);
    auto render = [&](test::OutputMode mode, bool look_ups) {
        PlayerMachine pcm(640, look_ups);
        pcm.write_file("vum.mod", tune);
        std::vector<uint8_t> bytes;
        pcm.run([&] {
            PlayerMachine::start_output(mode);
            PlayerMachine::load("vum.mod");
            for (int tick = 0; tick < 1500; ++tick) {
                std::vector<uint8_t> half = pcm.interrupt();
                bytes.insert(bytes.end(), half.begin(), half.end());
            }
        });
        return bytes;
    };
    for (test::OutputMode mode : {test::mono_22222, test::mono_45454, test::stereo_44100})
        EXPECT_EQ(render(mode, true), render(mode, false)) << mode.rate;
}

// The host's wide loops against the window forms, state for state: one
// channel rendered from random sample bytes, mixed at a given multiplier
// into random sums (beyond the output range both ways) and converted.
// The cases reach the ends of the stretches: counts off the vector width,
// a sample ending with its block, steps beyond what a shuffle picks from,
// sample indices past 65535, short loops tiled, stereo's every second sum.
TEST(Mixer, WideLoopsGiveTheBytesOfTheWindowForms) {
    struct Case {
        const char* what;
        test::OutputMode mode;
        uint32_t size;
        uint16_t loop_start, loop_length;
        uint32_t position;
        uint16_t period;
        uint8_t multiplier;
    } cases[] = {
        {"long loop, fraction in the position", test::mono_45454, 3000, 1000, 1500, 0x12345, 113, 255},
        {"one-shot ending with its block", test::mono_45454, 160, 0, 0, 0x3F, 214, 130},
        {"one-shot of 17 output bytes", test::mono_45454, 64, 0, 0, 60 * 256 + 7, 113, 64},
        {"one-shot of 33 output bytes, low pitch", test::mono_45454, 32, 0, 0, 26 * 256, 856, 1},
        {"steps beyond one byte", test::mono_22222, 2000, 0, 0, 0x777, 113, 200},
        {"indices past 65535", test::mono_45454, 70000, 0, 0, 65300 * 256 + 99, 113, 255},
        {"short loop, tiled", test::mono_45454, 64, 10, 37, 0, 300, 97},
        {"stereo, long loop", test::stereo_44100, 3000, 5, 2990, 0x4321, 113, 255},
        {"stereo, one-shot of an odd count", test::stereo_44100, 302, 0, 0, 0, 113, 77},
        {"stereo, short loop, tiled", test::stereo_44100, 64, 10, 3, 0, 113, 255},
    };
    struct Outcome {
        std::vector<uint8_t> rendered;
        uint32_t position;
        uint16_t count;
        uint8_t active;
        std::vector<int16_t> sums;
        std::vector<uint8_t> output;
    };
    auto play = [](const Case& c, bool wide) {
        std::mt19937 random(c.size);  // the same bytes for both forms
        std::vector<uint8_t> data(c.size);
        for (uint8_t& b : data) b = uint8_t(random());
        PlayerMachine pcm(640, false, wide);
        Outcome o;
        pcm.run([&] {
            // The sample ends with its block.
            ChannelState& ch = render_once_on_channel_0(pcm, c, data, uint16_t((c.size + 15) / 16));
            setup_voice(0, ch);
            voices[0].mix_volume = c.multiplier;
            int16_t* acc = reinterpret_cast<int16_t*>(pcm.machine().memory() + (uint32_t(mix_accumulator) << 4));
            for (uint16_t k = 0; k < c.mode.half; ++k) acc[k] = int16_t(random() % 601 - 300);
            sound_output.current_half = 0;
            mix_all_voices();
            convert_to_output();
            // In stereo the mix reads every second byte, and only those need be rendered.
            const uint8_t* rendered = pcm.block(ch.render_block);
            for (uint16_t k = 0; k < ch.render_count; k += c.mode.stereo ? 2 : 1) o.rendered.push_back(rendered[k]);
            o.position = ch.position;
            o.count = ch.render_count;
            o.active = ch.active;
            o.sums.assign(acc, acc + c.mode.half);
            o.output = pcm.dma_half();
        });
        return o;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome wide = play(c, true), window = play(c, false);
        EXPECT_EQ(wide.rendered, window.rendered);
        EXPECT_EQ(wide.position, window.position);
        EXPECT_EQ(wide.count, window.count);
        EXPECT_EQ(wide.active, window.active);
        EXPECT_EQ(wide.sums, window.sums);
        EXPECT_EQ(wide.output, window.output);
    }
}

TEST(Mixer, AllocationPrimesBothHalves) {
    PlayerMachine pcm;
    pcm.run([&] {
        PlayerMachine::start_output(test::mono_45454);
        EXPECT_EQ(sound_output.current_half, 1);
        EXPECT_EQ(pcm.reach(clip_table), 369u * 16);
        const uint8_t* dma = pcm.block(sound_output.dma_buffer.segment);
        EXPECT_TRUE(std::all_of(dma, dma + 1816, [](uint8_t b) { return b == 0x80; }));
        const uint8_t* acc = pcm.block(mix_accumulator);
        EXPECT_TRUE(std::all_of(acc, acc + 1816, [](uint8_t b) { return b == 0; }));
    });
}

TEST(Mixer, NoteIsHeardOneHalfAfterItsTick) {
    test::ModuleFile m;
    m.samples.push_back(test::square_sample(16));
    m.at(0, 0, 0) = {1, 428, 0, 0};
    PlayerMachine pcm;
    pcm.write_file("t.mod", m.bytes());
    pcm.run([&] {
        PlayerMachine::start_output(test::mono_22222);
        for (int i = 0; i < 3; ++i) pcm.interrupt();  // not yet playing: silence
        PlayerMachine::load("t.mod");
        std::vector<uint8_t> first = pcm.interrupt();  // converted before the first tick
        std::vector<uint8_t> second = pcm.interrupt();
        EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint8_t b) { return b == 128; }));
        EXPECT_EQ(second[0], 128 + 16);  // byte 40h at volume 64
    });
}

TEST(Mixer, EveryChannelAndTheHighestSampleSlotAreHeard) {
    // Channel n plays its own looped sample of constant value 4(n + 1) at
    // volume 64, so it adds exactly n + 1 to every sum it reaches: mono
    // sums hold every channel, stereo frames the even channels first and
    // the odd ones second.
    struct Case {
        const char* what;
        const char* signature;
        bool old_format;
        std::vector<int> slots;  // channel n's sample slot
    } cases[] = {
        {"4 channels", "M.K.", false, {1, 2, 3, 4}},
        {"6 channels", "6CHN", false, {1, 2, 3, 4, 5, 6}},
        {"8 channels", "8CHN", false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"slot 31 of 31", "M.K.", false, {1, 2, 3, 31}},
        {"slot 15 of 15", "", true, {1, 2, 3, 15}},
    };
    for (const auto& c : cases) {
        test::ModuleFile m;
        m.signature = c.signature;
        m.old_format = c.old_format;
        m.channels = int(c.slots.size());
        m.samples.resize(size_t(m.slots()));
        for (int n = 0; n < m.channels; ++n) {
            m.samples[size_t(c.slots[n] - 1)] = {16, 64, 0, 16, std::vector<uint8_t>(32, uint8_t(4 * (n + 1)))};
            m.at(0, 0, n) = {uint8_t(c.slots[n]), 428, 0, 0};
        }
        int even = 0, odd = 0;
        for (int n = 0; n < m.channels; ++n) (n % 2 == 0 ? even : odd) += n + 1;
        for (const test::OutputMode& mode : {test::mono_22222, test::mono_45454, test::stereo_44100}) {
            SCOPED_TRACE(std::string(c.what) + (mode.stereo ? ", stereo " : ", mono ") + std::to_string(mode.rate));
            PlayerMachine pcm;
            pcm.write_file("t.mod", m.bytes());
            pcm.run([&] {
                PlayerMachine::start_output(mode);
                PlayerMachine::load("t.mod");
                pcm.interrupt();  // mixed before the first tick: silence
                std::vector<uint8_t> half = pcm.interrupt();
                std::vector<uint8_t> expected(mode.half, uint8_t(128 + even + odd));
                if (mode.stereo)
                    for (size_t i = 0; i < expected.size(); ++i) expected[i] = uint8_t(128 + (i % 2 == 0 ? even : odd));
                EXPECT_EQ(half, expected);
            });
        }
    }
}

}  // namespace
