// Modules nobody here wrote: every malformed file ends in a defined state,
// and playing whatever was kept never reaches outside a block (the far
// windows abort the run if it does).
#include "player/effects.h"
#include "player/render.h"
#include "tests/player/tick_recorder.h"

namespace {

using test::Cell;
using test::ModuleFile;
using test::PlayerMachine;

ModuleFile playable() {
    ModuleFile m = test::one_channel_module();
    m.at(0, 0, 0) = {1, 428, 0, 0};
    m.at(0, 0, 1) = {2, 214, 0, 0};
    return m;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> with(ModuleFile m, void (*change)(ModuleFile&)) {
    change(m);
    return m.bytes();
}

// Loads `bytes` (or nothing, for a missing file), then runs 300 interrupts
// in each output mode.
ModuleStatus load_and_play(const std::vector<uint8_t>* bytes, std::string* console = nullptr) {
    ModuleStatus status = ModuleStatus::none;
    for (test::OutputMode mode : {test::mono_22222, test::stereo_44100}) {
        PlayerMachine pcm;
        if (bytes) pcm.write_file("t.mod", *bytes);
        pcm.run([&] {
            PlayerMachine::start_output(mode);
            PlayerMachine::load("t.mod");
            status = module_status;
            if (!module_playable(status)) {
                EXPECT_EQ(channel_count, 0);
            }
            for (int i = 0; i < 300; ++i) pcm.interrupt();
            free_module();
        });
        if (console) *console = pcm.machine().console();
    }
    return status;
}

TEST(BadModules, RefusedOrPlayedSafely) {
    std::vector<uint8_t> good = playable().bytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ModuleStatus status;
    } cases[] = {
        {"a well-formed module", good, ModuleStatus::ok},
        {"shorter than its header", cut(good, 1000), ModuleStatus::too_short},
        {"empty file", {}, ModuleStatus::too_short},
        {"ends inside a pattern", cut(good, 1084 + 700), ModuleStatus::too_short},
        {"ends inside the sample data", cut(good, good.size() - 1500), ModuleStatus::truncated},
        {"ends right after the patterns", cut(good, 1084 + 1024), ModuleStatus::truncated},
        {"order entry of 255", with(playable(), [](ModuleFile& m) { m.orders[90] = 255; }),
         ModuleStatus::bad_order_table},
        {"song length 0", with(playable(), [](ModuleFile& m) { m.song_length = 0; }), ModuleStatus::bad_song_length},
        {"song length 129", with(playable(), [](ModuleFile& m) { m.song_length = 129; }),
         ModuleStatus::bad_song_length},
        {"song length 128", with(playable(), [](ModuleFile& m) { m.song_length = 128; }), ModuleStatus::ok},
        {"sample of 32768 words", with(playable(), [](ModuleFile& m) { m.samples[1].words = 0x8000; }),
         ModuleStatus::sample_too_long},
        {"sample of 32767 words, the largest", with(playable(), [](ModuleFile& m) { m.samples[1].words = 0x7FFF; }),
         ModuleStatus::ok},
        {"loop far beyond the sample", with(playable(), [](ModuleFile& m) {
             m.samples[0].loop_start = 0xFFFF;
             m.samples[0].loop_length = 0xFFFF;
         }), ModuleStatus::ok},
        {"loop end beyond 16 bits", with(playable(), [](ModuleFile& m) {
             m.samples[0].loop_start = 0x100;
             m.samples[0].loop_length = 0x7FFF;
         }), ModuleStatus::ok},
        {"sample numbers above 31", with(playable(), [](ModuleFile& m) {
             m.at(0, 0, 2) = {0xF1, 428, 0, 0};
             m.at(0, 1, 0) = {0x20, 0, 0, 0};
         }), ModuleStatus::ok},
        {"old variant, sample numbers above 15", with(playable(), [](ModuleFile& m) {
             m.old_format = true;
             m.at(0, 0, 2) = {16, 428, 0, 0};
         }), ModuleStatus::ok},
        {"jump far beyond the song", with(playable(), [](ModuleFile& m) { m.at(0, 1, 3) = {0, 0, 0xB, 0xFF}; }),
         ModuleStatus::ok},
        {"speed 0 with a break", with(playable(), [](ModuleFile& m) {
             m.at(0, 0, 2) = {0, 0, 0xF, 0};
             m.at(0, 0, 3) = {0, 0, 0xD, 0};
         }), ModuleStatus::ok},
        {"offsets past every sample", with(playable(), [](ModuleFile& m) {
             m.at(0, 0, 0) = {1, 428, 9, 0xFF};
             m.at(0, 0, 1) = {5, 113, 9, 0xFF};
             m.at(0, 0, 2) = {2, 856, 9, 0x80};
         }), ModuleStatus::ok},
        {"arpeggio off the period table", with(playable(), [](ModuleFile& m) {
             m.at(0, 0, 0) = {1, 100, 0, 0xFF};
             m.at(0, 0, 1) = {1, 0xFFF, 0, 0xFF};
             m.at(0, 0, 2) = {1, 113, 0, 0xF1};
         }), ModuleStatus::ok},
        {"tone portamento to the largest period", with(playable(), [](ModuleFile& m) {
             m.at(0, 1, 0) = {1, 0xFFF, 3, 0xFF};
             m.at(0, 2, 0) = {1, 1, 5, 0xFF};
         }), ModuleStatus::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_and_play(&c.bytes), c.status);
    }
    EXPECT_EQ(load_and_play(nullptr), ModuleStatus::cannot_open);
}

TEST(BadModules, TruncatedSampleKeepsWhatWasRead) {
    ModuleFile m = playable();
    std::vector<uint8_t> bytes = cut(m.bytes(), 1084 + 1024 + 101);
    PlayerMachine pcm;
    pcm.write_file("t.mod", bytes);
    pcm.run([&] {
        PlayerMachine::load("t.mod");
        EXPECT_EQ(module_status, ModuleStatus::truncated);
        EXPECT_EQ(module_header.samples[0].length, 101);
        EXPECT_EQ(module_header.samples[0].loop_start, 0);
        EXPECT_EQ(module_header.samples[0].loop_length, 101);  // cut with the sample
        EXPECT_EQ(module_header.samples[1].length, 0);
    });
}

TEST(BadModules, ArpeggioOffTheTableUsesTheLastEntry) {
    struct Case {
        uint16_t period;
        uint8_t param;
        std::vector<uint16_t> ticks;
    } cases[] = {
        {100, 0x12, {100, 113, 113}},  // below the table: every step at its end
        {214, 0xF4, {214, 113, 170}},  // C-3 plus 15 semitones runs off
        {0xFFF, 0x0C, {0xFFF, 856, 428}},
    };
    for (const auto& c : cases) {
        ModuleFile m = test::one_channel_module();
        m.at(0, 0, 0) = {1, c.period, 0, c.param};
        EXPECT_EQ(test::periods(test::record_ticks(m, 3)), c.ticks) << c.period;
    }
}

// Leaves `free_paragraphs` of DOS memory (in one block) for what follows.
void fill_memory(PlayerMachine& pcm, uint16_t free_paragraphs) {
    uint16_t largest = pcm.machine().dos_memory().largest_free();
    if (largest > free_paragraphs + 1) {
        ASSERT_NE(block_allocate(uint16_t(largest - free_paragraphs - 1)), 0);
    }
}

const std::string no_memory_text = "\r\n\x8D\xA5 \xAC\xAE\xA3\xE3 \xA2\xEB\xA4\xA5\xAB\xA8\xE2\xEC \xAF\xA0\xAC\xEF\xE2\xEC";

TEST(BadModules, AllocationsThatFailLeaveNoMusic) {
    struct Case {
        const char* what;
        uint16_t free_before_init;  // paragraphs; 0xFFFF = no limit
        uint16_t free_before_load;
    } cases[] = {
        {"render blocks", 3 * 257, 0xFFFF},
        {"pattern block", 0xFFFF, 40},
        {"sample block", 0xFFFF, 81 + 20},  // the pattern fits, the 1024-byte sample not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerMachine pcm;
        pcm.write_file("t.mod", playable().bytes());
        pcm.run([&] {
            PlayerMachine::start_output(test::mono_22222);
            if (c.free_before_init != 0xFFFF) fill_memory(pcm, c.free_before_init);
            init_player();
            if (c.free_before_load != 0xFFFF) fill_memory(pcm, c.free_before_load);
            load_module("t.mod");
            playing = 1;
            EXPECT_EQ(module_status, ModuleStatus::no_memory);
            EXPECT_EQ(channel_count, 0);
            for (int i = 0; i < 50; ++i) {
                std::vector<uint8_t> half = pcm.interrupt();
                ASSERT_TRUE(std::all_of(half.begin(), half.end(), [](uint8_t b) { return b == 128; }));
            }
            free_module();
        });
        const std::string& console = pcm.machine().console();
        EXPECT_EQ(console, no_memory_text);
    }
}

TEST(BadModules, MixerBuffersThatFailAreNeverUsed) {
    struct Case {
        uint16_t free;
        const char* message_end;
    } cases[] = {{100, " (3)"}, {369 + 1 + 20, " (4)"}};
    for (const auto& c : cases) {
        PlayerMachine pcm;
        pcm.run([&] {
            sound_output = SoundOutput{};
            sound_output.output_rate = 22222;
            sound_output.dma_buffer_length = 888;
            fill_memory(pcm, c.free);
            EXPECT_FALSE(alloc_mixer_buffers());
        });
        std::string console = pcm.machine().console();
        EXPECT_EQ(console.substr(console.size() - 4), c.message_end);
        EXPECT_EQ(console.find("\r\n"), std::string::npos);
    }
}

}  // namespace

namespace {

// The safety net the cases above rely on: a read past a block stops the run.
TEST(BadModulesDeathTest, ReadPastASampleBlockAborts) {
    EXPECT_DEATH(
        {
            PlayerMachine pcm;
            pcm.run([&] {
                PlayerMachine::start_output(test::mono_22222);
                init_player();
                ChannelState& c = channels[0];
                c.sample_block = block_allocate(1);  // 16 bytes
                c.end_position = 1000 << 8;          // as no loaded module could say
                c.period = 113;
                c.active = 1;
                render_channel(c);
            });
        },
        "");
}

}  // namespace
