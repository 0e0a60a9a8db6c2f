// The loader: variants and signatures, the header rewrites, the unpacked
// cells and the pattern count.
#include "assets/assets.h"
#include "tests/player/player_machine.h"

namespace {

using test::ModuleFile;
using test::PlayerMachine;

struct Loaded {
    ModuleStatus status;
    int channels;
    int samples;
    int patterns;
};

Loaded load_bytes(PlayerMachine& pcm, const std::vector<uint8_t>& bytes) {
    pcm.write_file("t.mod", bytes);
    Loaded result{};
    pcm.run([&] {
        PlayerMachine::load("t.mod");
        result = {module_status, channel_count, sample_count, pattern_count};
    });
    return result;
}

ModuleFile with_signature(const std::string& signature, int channels) {
    ModuleFile m;
    m.signature = signature;
    m.channels = channels;
    m.at(0, 0, 0) = {1, 428, 0, 0};
    m.samples.push_back(test::square_sample(16));
    return m;
}

TEST(Loader, SignaturesGiveChannelCounts) {
    struct Case {
        const char* signature;
        int file_channels;  // cells per row written
        ModuleStatus status;
        int channels;
    } cases[] = {
        {"M.K.", 4, ModuleStatus::ok, 4},
        {"M!K!", 4, ModuleStatus::ok, 4},
        {"OKTA", 8, ModuleStatus::ok, 8},
        {"8CHN", 8, ModuleStatus::ok, 8},
        {"6CHN", 6, ModuleStatus::ok, 6},
        {"FLT4", 4, ModuleStatus::ok, 4},
        {"FLT8", 8, ModuleStatus::ok, 8},
        {"08CH", 8, ModuleStatus::ok, 8},
        {"10CH", 10, ModuleStatus::bad_channel_count, 0},  // more than the 8 records
        {"9CHN", 9, ModuleStatus::bad_channel_count, 0},
        {"0CHN", 4, ModuleStatus::bad_channel_count, 0},   // no channel at all
        {"FLTX", 4, ModuleStatus::bad_channel_count, 0},   // 'X' - '0' is 40
        {"ABCD", 4, ModuleStatus::bad_channel_count, 0},   // matches no row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        PlayerMachine pcm;
        Loaded l = load_bytes(pcm, with_signature(c.signature, c.file_channels).bytes());
        EXPECT_EQ(l.status, c.status);
        EXPECT_EQ(l.channels, c.channels);
        EXPECT_EQ(l.samples, 31);
    }
}

TEST(Loader, OldVariantTakesSongFieldsFromOffset470) {
    ModuleFile m;
    m.old_format = true;
    m.song_length = 2;
    m.restart = 1;
    m.orders[0] = 1;
    m.orders[1] = 0;
    m.at(1, 0, 3) = {2, 0x1AC, 0xC, 0x20};
    m.samples.push_back(test::square_sample(8));
    m.samples.push_back(test::Sample{4, 33, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}});
    std::vector<uint8_t> bytes = m.bytes();
    ASSERT_LT(bytes[1080], 32);  // a pattern byte, not a signature
    PlayerMachine pcm;
    pcm.write_file("t.mod", bytes);
    pcm.run([&] {
        PlayerMachine::load("t.mod");
        EXPECT_EQ(module_status, ModuleStatus::ok);
        EXPECT_EQ(sample_count, 15);
        EXPECT_EQ(channel_count, 4);
        EXPECT_EQ(pattern_count, 2);
        EXPECT_EQ(module_header.song_length, 2);
        EXPECT_EQ(module_header.restart_pos, 1);
        EXPECT_EQ(module_header.order_table[0], 1);
        const uint8_t* cell = pcm.block(pattern_blocks[1]) + 3 * 5;  // row 0, channel 3
        EXPECT_EQ(std::vector<uint8_t>(cell, cell + 5), (std::vector<uint8_t>{2, 0xAC, 0x01, 0x0C, 0x20}));
        EXPECT_EQ(module_header.samples[1].length, 8);
        EXPECT_EQ(module_header.samples[1].volume, 33);
        const uint8_t* data = pcm.block(sample_blocks[1]);
        EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    });
}

TEST(Loader, CellUnpacksToFiveBytes) {
    ModuleFile m = with_signature("M.K.", 4);
    m.at(0, 1, 2) = {0x12, 0xF40, 0xC, 0x05};  // stored as 1F 40 2C 05
    m.samples.resize(0x12, test::Sample{0, 0, 0, 0, {}});
    std::vector<uint8_t> bytes = m.bytes();
    size_t stored = 1084 + (1 * 4 + 2) * 4;
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + stored, bytes.begin() + stored + 4),
              (std::vector<uint8_t>{0x1F, 0x40, 0x2C, 0x05}));
    PlayerMachine pcm;
    pcm.write_file("t.mod", bytes);
    pcm.run([&] {
        PlayerMachine::load("t.mod");
        const uint8_t* cell = pcm.block(pattern_blocks[0]) + (1 * 4 + 2) * 5;
        EXPECT_EQ(std::vector<uint8_t>(cell, cell + 5), (std::vector<uint8_t>{0x12, 0x40, 0x0F, 0x0C, 0x05}));
        EXPECT_EQ(pcm.reach(pattern_blocks[0]), 4u * 320);  // 20 paragraphs a channel
    });
}

// A cell may name any sample number up to 255; those beyond the variant's
// slots (31, or 15 in the old variant) are dropped, the last slot is kept.
TEST(Loader, SampleNumbersBeyondTheVariantsSlotsAreDropped) {
    struct Case {
        bool old_format;
        uint8_t stored;
        uint8_t kept;
    } cases[] = {
        {false, 31, 31}, {false, 32, 0}, {false, 0xFF, 0},
        {true, 15, 15},  {true, 16, 0},  {true, 31, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_format ? "15 slots, " : "31 slots, ") + std::to_string(c.stored));
        ModuleFile m;
        m.old_format = c.old_format;
        m.samples.resize(size_t(m.slots()), test::square_sample(8));
        m.at(0, 5, 1) = {c.stored, 428, 0, 0};
        PlayerMachine pcm;
        pcm.write_file("t.mod", m.bytes());
        pcm.run([&] {
            PlayerMachine::load("t.mod");
            ASSERT_EQ(module_status, ModuleStatus::ok);
            EXPECT_EQ(pcm.block(pattern_blocks[0])[(5 * 4 + 1) * 5], c.kept);
        });
    }
}

TEST(Loader, PatternCountScansAllOrderEntries) {
    struct Case {
        int position;
        uint8_t pattern;
        int patterns;
    } cases[] = {
        {0, 0, 1},
        {100, 5, 6},   // beyond the song length, still loaded
        {127, 2, 3},
    };
    for (const Case& c : cases) {
        ModuleFile m = with_signature("M.K.", 4);
        m.orders[c.position] = c.pattern;
        m.at(c.pattern, 63, 3) = {1, 214, 0, 0};
        PlayerMachine pcm;
        Loaded l = load_bytes(pcm, m.bytes());
        EXPECT_EQ(l.status, ModuleStatus::ok);
        EXPECT_EQ(l.patterns, c.patterns);
    }
}

TEST(Loader, SampleHeadersBecomeByteCounts) {
    struct Case {
        uint16_t words, loop_start, loop_length;
        uint16_t length_bytes, loop_start_bytes, loop_length_bytes;
    } cases[] = {
        {100, 60, 50, 200, 120, 80},  // loop cut at the sample's end
        {100, 120, 4, 200, 0, 0},     // loop start beyond the sample
        {100, 10, 20, 200, 20, 40},   // taken as stored
        {1, 0, 1, 0, 0, 2},           // one word: empty, no block
        {0, 0, 0, 0, 0, 0},
    };
    ModuleFile m = with_signature("M.K.", 4);
    m.samples.clear();
    for (const Case& c : cases) m.samples.push_back(test::Sample{c.words, 40, c.loop_start, c.loop_length, {}});
    m.samples.push_back(test::Sample{2, 40, 0, 0, {9, 8, 7, 6}});  // read after the one-word sample
    PlayerMachine pcm;
    pcm.write_file("t.mod", m.bytes());
    pcm.run([&] {
        PlayerMachine::load("t.mod");
        ASSERT_EQ(module_status, ModuleStatus::ok);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            const SampleHeader& h = module_header.samples[i];
            EXPECT_EQ(h.length, cases[i].length_bytes);
            EXPECT_EQ(h.loop_start, cases[i].loop_start_bytes);
            EXPECT_EQ(h.loop_length, cases[i].loop_length_bytes);
        }
        EXPECT_EQ(sample_blocks[3], 0);  // the one-word sample
        EXPECT_NE(sample_blocks[4], 0);  // length 0 still has a paragraph
        EXPECT_EQ(pcm.reach(sample_blocks[4]), 16u);
        const uint8_t* data = pcm.block(sample_blocks[5]);
        EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{9, 8, 7, 6}));
    });
}

TEST(Loader, RestartPositionBeyondTheSongBecomesZero) {
    struct Case {
        uint8_t restart, song_length, kept;
    } cases[] = {{127, 10, 0}, {3, 10, 3}, {10, 10, 0}, {9, 10, 9}};
    for (const Case& c : cases) {
        ModuleFile m = with_signature("M.K.", 4);
        m.restart = c.restart;
        m.song_length = c.song_length;
        PlayerMachine pcm;
        pcm.write_file("t.mod", m.bytes());
        pcm.run([&] {
            PlayerMachine::load("t.mod");
            EXPECT_EQ(module_header.restart_pos, c.kept);
        });
    }
}

TEST(Loader, BuiltInModuleIsConsumedExactly) {
    std::vector<uint8_t> bytes(asset_builtin_module, asset_builtin_module + asset_builtin_module_size);
    ASSERT_EQ(bytes.size(), 5970u);
    PlayerMachine pcm;
    pcm.write_file("vum.mod", bytes);
    pcm.run([&] {
        PlayerMachine::load("vum.mod");
        ASSERT_EQ(module_status, ModuleStatus::ok);
        EXPECT_EQ(channel_count, 8);
        EXPECT_EQ(pattern_count, 1);
        EXPECT_EQ(pcm.reach(pattern_blocks[0]), 2560u);
        uint32_t data = 0;
        int one_paragraph = 0;
        for (int i = 0; i < 31; ++i) {
            ASSERT_NE(sample_blocks[i], 0) << i;
            data += module_header.samples[i].length;
            if (module_header.samples[i].length == 0) {
                ++one_paragraph;
                EXPECT_EQ(pcm.reach(sample_blocks[i]), 16u);
            }
        }
        EXPECT_EQ(one_paragraph, 23);
        EXPECT_EQ(1084 + 2048 + data, bytes.size());
    });
}

TEST(Loader, SwapWordToBytes) {
    struct Case {
        uint16_t stored, bytes;
    } cases[] = {{0x6400, 200}, {0x0100, 2}, {0xFF7F, 0xFFFE}, {0x0001, 0x0200}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(swap_word_to_bytes(c.stored), c.bytes) << c.stored;
}

}  // namespace
