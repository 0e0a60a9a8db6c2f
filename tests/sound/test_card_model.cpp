// The device models on their own: the 8237 through its ports, the Sound
// Blaster through its ports and DMA, and the hosts' card options.
#include <gtest/gtest.h>

#include <numeric>

#include "machine/cards.h"
#include "machine/dma8237.h"
#include "machine/machine.h"
#include "machine/sound_blaster.h"

namespace {
using machine::CardType;
using machine::microsecond;
using machine::Time;

// ---- 8237 ---------------------------------------------------------------

struct DmaBench {
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x100000);
    machine::Dma8237 dma{memory.data()};

    void program(uint8_t mode, uint8_t page, uint16_t address, uint16_t count) {
        dma.write(0x0A, 0x05);
        dma.write(0x0C, 0);
        dma.write(0x0B, mode);
        dma.write(0x83, page);
        dma.write(0x02, uint8_t(address));
        dma.write(0x02, uint8_t(address >> 8));
        dma.write(0x03, uint8_t(count));
        dma.write(0x03, uint8_t(count >> 8));
        dma.write(0x0A, 0x01);
    }
    std::vector<uint8_t> take(size_t n) {
        std::vector<uint8_t> out(n);
        out.resize(dma.read_transfer(1, out.data(), n));
        return out;
    }
};

TEST(Dma8237, TransfersWrapAutoInitialiseOrStop) {
    struct Row {
        const char* what;
        uint8_t mode;
        uint16_t address, count;
        size_t asked;
        std::vector<uint32_t> addresses;  // where the delivered bytes came from
        bool masked_after;
    } rows[] = {
        {"auto-initialise wraps to the start", 0x59, 0x1000, 2, 5,
         {0x11000, 0x11001, 0x11002, 0x11000, 0x11001}, false},
        {"terminal count without auto-initialise masks", 0x49, 0x1000, 2, 5,
         {0x11000, 0x11001, 0x11002}, true},
        {"the address wraps inside the page", 0x49, 0xFFFE, 3, 4,
         {0x1FFFE, 0x1FFFF, 0x10000, 0x10001}, true},
        {"decrement", 0x69, 0x1002, 1, 2, {0x11002, 0x11001}, true},
        {"a write transfer gives the card nothing", 0x55, 0x1000, 2, 2, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DmaBench b;
        for (uint32_t a = 0x10000; a < 0x20000; ++a) b.memory[a] = uint8_t(a * 7 + (a >> 8));
        b.program(r.mode, 0x01, r.address, r.count);
        std::vector<uint8_t> expected;
        for (uint32_t a : r.addresses) expected.push_back(b.memory[a]);
        EXPECT_EQ(b.take(r.asked), expected);
        EXPECT_EQ(b.dma.channel(1).masked, r.masked_after);
        EXPECT_EQ(b.dma.terminal_count() != 0, r.addresses.size() > r.count);
    }
}

TEST(Dma8237, RegistersReadBackThroughTheFlipFlop) {
    DmaBench b;
    b.program(0x59, 0x02, 0x1234, 0x0377);
    b.take(0x10);
    b.dma.write(0x0C, 0);
    EXPECT_EQ(b.dma.read(0x02), 0x44);
    EXPECT_EQ(b.dma.read(0x02), 0x12);
    EXPECT_EQ(b.dma.read(0x03), 0x67);
    EXPECT_EQ(b.dma.read(0x03), 0x03);
    EXPECT_EQ(b.dma.read(0x83), 0x02);
    b.dma.write(0x0A, 0x05);  // masked: nothing more moves
    EXPECT_TRUE(b.take(4).empty());
}

// ---- Sound Blaster --------------------------------------------------------

struct CardBench {
    machine::Machine machine;
    machine::Dma8237 dma{machine.memory()};
    int edges = 0;
    std::vector<uint8_t> played;
    std::vector<size_t> deliveries;
    machine::SoundBlaster card;

    explicit CardBench(CardType type)
        : card(machine, dma, 1, 0x220, machine::card_model(type), [this] { ++edges; }) {
        machine.map_ports(0x00, 0x0F, dma);
        machine.map_ports(0x83, 0x83, dma);
        machine.map_ports(0x220, 0x22F, card);
        card.set_sink([this](const uint8_t* b, size_t n) {
            played.insert(played.end(), b, b + n);
            deliveries.push_back(n);
        });
        for (uint32_t a = 0; a < 0x1000; ++a) machine.memory()[0x30000 + a] = uint8_t(a);
    }
    void dsp(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) machine.out8(0x22C, b);
    }
    // Channel 1 over `length` bytes at 30000h, auto-initialising.
    void program_dma(uint16_t length) {
        machine.out8(0x0A, 0x05);
        machine.out8(0x0C, 0);
        machine.out8(0x0B, 0x59);
        machine.out8(0x83, 0x03);
        machine.out8(0x02, 0);
        machine.out8(0x02, 0);
        machine.out8(0x03, uint8_t(length - 1));
        machine.out8(0x03, uint8_t((length - 1) >> 8));
        machine.out8(0x0A, 0x01);
    }
    void reset() {
        machine.out8(0x226, 1);
        machine.out8(0x226, 0);
    }
    void at(Time t) {
        machine.advance_to(t);
        card.catch_up();
    }
};

TEST(SoundBlasterModel, ResetAnswersAfterADelay) {
    CardBench b(CardType::sb16);
    b.reset();
    Time reset_at = b.machine.now();
    EXPECT_EQ(b.machine.in8(0x22E) & 0x80, 0);
    EXPECT_NE(b.machine.in8(0x22A), 0xAA);
    b.at(reset_at + machine::SoundBlaster::reset_answer_delay);
    EXPECT_EQ(b.machine.in8(0x22E) & 0x80, 0x80);
    EXPECT_EQ(b.machine.in8(0x22A), 0xAA);
    EXPECT_EQ(b.machine.in8(0x22E) & 0x80, 0);
}

TEST(SoundBlasterModel, SingleCycleBlockAtTheTimeConstantsRate) {
    struct Row {
        uint8_t time_constant;
        Time period;  // 256 - time constant microseconds a byte
    } rows[] = {{0xD3, 45 * microsecond}, {0xEA, 22 * microsecond}, {0x00, 256 * microsecond},
                {0xFF, 1 * microsecond}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.time_constant));
        CardBench b(CardType::sb16);
        b.program_dma(1000);
        b.dsp({0xD1, 0x40, r.time_constant, 0x14, 99, 0});  // 100 bytes
        Time start = b.machine.now();
        b.at(start + 37 * r.period + r.period / 2);
        EXPECT_EQ(b.played.size(), 37u);
        b.at(start + 100 * r.period - 1);
        EXPECT_EQ(b.edges, 0);
        b.at(start + 100 * r.period);
        EXPECT_EQ(b.edges, 1);
        EXPECT_FALSE(b.card.playing());
        std::vector<uint8_t> expected(100);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(b.played, expected);
        EXPECT_EQ(b.card.format().bytes_per_second, uint32_t(machine::second / r.period));
    }
}

TEST(SoundBlasterModel, AutoInitInterruptsEveryBlockOnceAcknowledged) {
    CardBench b(CardType::sb16);
    b.program_dma(8);
    b.dsp({0xD1, 0x40, 0xEA, 0x48, 3, 0, 0x1C});  // blocks of 4 over a buffer of 8
    Time start = b.machine.now();
    b.at(start + 4 * 22 * microsecond);
    EXPECT_EQ(b.edges, 1);
    b.at(start + 8 * 22 * microsecond);
    EXPECT_EQ(b.edges, 1);  // the first was never acknowledged
    b.machine.in8(0x22E);
    b.at(start + 12 * 22 * microsecond);
    EXPECT_EQ(b.edges, 2);
    EXPECT_EQ(b.played, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}));
    b.dsp({0xDA});  // the block in progress is the last
    b.at(start + 20 * 22 * microsecond);
    EXPECT_FALSE(b.card.playing());
    EXPECT_EQ(b.played.size(), 16u);
}

TEST(SoundBlasterModel, NormalSpeedStopsAt23kHzBeforeDsp4) {
    constexpr Time limit = machine::second / 23000;
    struct Row {
        CardType type;
        uint8_t time_constant;
        std::vector<uint8_t> start;  // after 48h with a block of 100
        Time period;
    } rows[] = {
        {CardType::sb1, 0xD3, {0x14, 99, 0}, 45 * microsecond},  // 22222: within the limit
        {CardType::sb1, 0xEA, {0x14, 99, 0}, limit},
        {CardType::sb2, 0xEA, {0x1C}, limit},
        {CardType::sb2, 0xEA, {0x90}, 22 * microsecond},  // high speed: 45454
        {CardType::sbpro, 0xEA, {0x1C}, limit},
        {CardType::sbpro, 0xEA, {0x90}, 22 * microsecond},
        {CardType::sb16, 0xEA, {0x1C}, 22 * microsecond},  // 4.xx: no such limit
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.type) << " " << int(r.start[0]));
        CardBench b(r.type);
        b.program_dma(1000);
        b.dsp({0xD1, 0x40, r.time_constant, 0x48, 99, 0});
        for (uint8_t byte : r.start) b.machine.out8(0x22C, byte);
        Time start = b.machine.now();
        b.at(start + 50 * r.period + r.period / 2);
        EXPECT_EQ(b.played.size(), 50u);
        b.at(start + 100 * r.period);
        EXPECT_EQ(b.edges, 1);
        EXPECT_EQ(b.card.format().bytes_per_second, uint32_t(machine::second / r.period));
    }
}

TEST(SoundBlasterModel, StereoBytesArriveAsWholeFrames) {
    CardBench b(CardType::sbpro);
    b.machine.out8(0x224, 0x0E);
    b.machine.out8(0x225, 0x02);
    b.program_dma(64);
    b.dsp({0xD1, 0x40, 0xEA, 0x48, 31, 0, 0x90});
    Time start = b.machine.now();
    for (int k = 1; k <= 9; ++k) b.at(start + k * 22 * microsecond);
    EXPECT_EQ(b.played.size(), 8u);
    for (size_t n : b.deliveries) EXPECT_EQ(n % 2, 0u);
    EXPECT_TRUE(b.card.format().stereo);
}

TEST(SoundBlasterModel, HighSpeedIgnoresCommandsUntilReset) {
    CardBench b(CardType::sb2);
    b.program_dma(64);
    b.dsp({0xD1, 0x40, 0xEA, 0x48, 31, 0, 0x90});
    EXPECT_TRUE(b.card.high_speed());
    EXPECT_EQ(b.machine.in8(0x22C) & 0x80, 0x80);  // busy
    b.dsp({0xD3, 0xD0});
    EXPECT_TRUE(b.card.speaker_on());
    EXPECT_TRUE(b.card.playing());
    b.reset();
    EXPECT_FALSE(b.card.high_speed());
    EXPECT_FALSE(b.card.playing());
    EXPECT_EQ(b.machine.in8(0x22C) & 0x80, 0);
}

TEST(SoundBlasterModel, SpeakerOffPlaysSilenceButKeepsFetching) {
    CardBench b(CardType::sb1);
    b.program_dma(100);
    b.dsp({0x40, 0xD3, 0x14, 9, 0});  // speaker never switched on
    b.at(b.machine.now() + 10 * 45 * microsecond);
    EXPECT_EQ(b.played, std::vector<uint8_t>(10, 0x80));
    EXPECT_EQ(b.dma.channel(1).current_address, 10);
}

TEST(SoundBlasterModel, CommandsTheDspVersionLacksAreIgnored) {
    struct Row {
        CardType type;
        bool auto_init_plays;
        bool has_mixer;
    } rows[] = {{CardType::sb1, false, false}, {CardType::sb2, true, false},
                {CardType::sbpro, true, true}, {CardType::sb16, true, true}};
    for (const Row& r : rows) {
        CardBench b(r.type);
        b.program_dma(64);
        b.dsp({0x40, 0xEA, 0x48, 31, 0, 0x1C});
        EXPECT_EQ(b.card.playing(), r.auto_init_plays);
        b.machine.out8(0x224, 0x0E);
        b.machine.out8(0x225, 0x02);
        EXPECT_EQ(b.machine.in8(0x225), r.has_mixer ? 0x02 : 0xFF);
        EXPECT_EQ(b.card.format().stereo, r.has_mixer);
    }
}

TEST(SoundBlasterModel, DmaThatDeliversNothingIsCountedAndSilent) {
    CardBench b(CardType::sb1);
    b.dsp({0xD1, 0x40, 0xD3, 0x14, 9, 0});  // channel 1 never programmed
    b.at(b.machine.now() + 10 * 45 * microsecond);
    EXPECT_EQ(b.played, std::vector<uint8_t>(10, 0x80));
    EXPECT_EQ(b.card.starved_bytes(), 10u);
}

// ---- host options ---------------------------------------------------------

TEST(CardOptions, ParsedOrRefused) {
    struct Row {
        const char* option;
        const char* value;
        bool ok;
        CardType type;
        uint16_t port;
        int irq;
    } rows[] = {
        {"--card", "sb1", true, CardType::sb1, 0x220, 5},
        {"--card", "none", true, CardType::none, 0x220, 5},
        {"--card", "sb3", false, CardType::sb16, 0x220, 5},
        {"--port", "240", true, CardType::sb16, 0x240, 5},
        {"--port", "0x210", true, CardType::sb16, 0x210, 5},
        {"--port", "280", true, CardType::sb16, 0x280, 5},   // the last jumper setting
        {"--port", "22x", false, CardType::sb16, 0x220, 5},
        {"--port", "", false, CardType::sb16, 0x220, 5},
        {"--port", "60", false, CardType::sb16, 0x220, 5},   // the keyboard controller
        {"--port", "3D0", false, CardType::sb16, 0x220, 5},  // over the VGA's status port
        {"--port", "200", false, CardType::sb16, 0x220, 5},  // below the first setting
        {"--port", "290", false, CardType::sb16, 0x220, 5},  // past the last setting
        {"--port", "225", false, CardType::sb16, 0x220, 5},  // not a step of 10h
        {"--irq", "7", true, CardType::sb16, 0x220, 7},
        {"--irq", "2", true, CardType::sb16, 0x220, 2},
        {"--irq", "10", true, CardType::sb16, 0x220, 10},
        {"--irq", "4", false, CardType::sb16, 0x220, 5},     // the serial port's line
        {"--irq", "0", false, CardType::sb16, 0x220, 5},     // the timer
        {"--irq", "16", false, CardType::sb16, 0x220, 5},
        {"--dma", "1", false, CardType::sb16, 0x220, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.option) + " " + r.value);
        machine::CardConfig c;
        std::string error;
        EXPECT_EQ(machine::parse_card_option(r.option, r.value, c, error), r.ok);
        EXPECT_EQ(error.empty(), r.ok);
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.port, r.port);
        EXPECT_EQ(c.irq, r.irq);
    }
}

}  // namespace
