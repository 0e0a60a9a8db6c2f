// Output modes, DMA programming, the interrupt line, start and stop, the
// DMA buffer's place and the out-of-memory paths.
#include <gtest/gtest.h>

#include "frame/dos_services.h"
#include "sound/dma.h"
#include "sound/dsp.h"
#include "sound/irq.h"
#include "sound/output_mode.h"
#include "sound/sound.h"
#include "tests/sound/sound_machine.h"

namespace {
using machine::CardType;
using test::card;
using test::in;
using test::out;

TEST(OutputMode, ChosenFromTheVersionWithItsDspBytes) {
    struct Row {
        CardType type;
        uint8_t mode;
        uint32_t rate;
        uint8_t stereo, high_speed;
        uint16_t length;
        std::vector<uint8_t> dsp_bytes;  // every byte sent to +0Ch by sound_init
        const char* message;
        uint32_t card_rate;
    } rows[] = {
        {CardType::sb1, 1, 22222, 0, 0, 888, {0xE1, 0xA0, 0x40, 0xD3, 0xD1, 0x14, 0xBB, 0x01},
         "\r\n8 bit mono 22222 Hz single mode", 22222},
        // 45454 bytes/s needs high speed on a 2.01 as on a 3.02.
        {CardType::sb2, 2, 45454, 0, 1, 1816,
         {0xE1, 0xA0, 0x40, 0xEA, 0x48, 0x8B, 0x03, 0xD1, 0x90},
         "\r\n8 bit mono 45454 Hz autoinit mode", 45454},
        {CardType::sbpro, 3, 44100, 1, 1, 1760,
         {0xE1, 0xA8, 0x40, 0xEA, 0x48, 0x6F, 0x03, 0xD1, 0x90},
         "\r\n8 bit stereo 22222 Hz autoinit mode", 45454},
        // 4.05 is treated as 3.00.
        {CardType::sb16, 3, 44100, 1, 1, 1760,
         {0xE1, 0xA8, 0x40, 0xEA, 0x48, 0x6F, 0x03, 0xD1, 0x90},
         "\r\n8 bit stereo 22222 Hz autoinit mode", 45454},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.type));
        test::SoundMachine m(card(r.type));
        m.run([&] {
            ASSERT_TRUE(detect_card());
            m.start_trace();
            ASSERT_TRUE(sound_init());
            test::Traffic t = m.stop_trace();
            EXPECT_EQ(test::written_to(t, 0x22C), r.dsp_bytes);
            EXPECT_EQ(sound_output.output_mode, r.mode);
            EXPECT_EQ(sound_output.output_rate, r.rate);
            EXPECT_EQ(sound_output.stereo, r.stereo);
            EXPECT_EQ(sound_output.high_speed, r.high_speed);
            EXPECT_EQ(sound_output.dma_buffer_length, r.length);
            EXPECT_TRUE(m.machine().console().ends_with(r.message));
            EXPECT_EQ(m.card().format().bytes_per_second, r.card_rate);
            EXPECT_EQ(m.card().format().stereo, r.stereo == 1);
            EXPECT_TRUE(m.card().playing());
        });
    }
}

TEST(OutputMode, StereoBitSetAndClearedKeepingTheOtherBits) {
    test::SoundMachine m(card(CardType::sbpro));
    m.run([&] {
        sound_output.base_port = 0x220;
        mixer_write(0x0E, 0x21);
        m.start_trace();
        set_stereo_output();
        set_mono_output();
        test::Traffic t = m.stop_trace();
        EXPECT_EQ(test::written_to(t, 0x225), (std::vector<uint8_t>{0x23, 0x21}));
        EXPECT_EQ(test::written_to(t, 0x22C), (std::vector<uint8_t>{0xA8, 0xA0}));
    });
}

// A DSP that answers its reset and then the version command with the
// given two bytes (none at all when `answers` is false); it takes every
// other write without a word.
struct VersionDsp : machine::PortDevice {
    bool answers;
    u8 major, minor;
    std::vector<u8> pending;
    VersionDsp(bool a, u8 ma, u8 mi) : answers(a), major(ma), minor(mi) {}
    u8 read(u16 port) override {
        if (port == 0x22E) return pending.empty() ? 0x00 : 0x80;
        if (port != 0x22A || pending.empty()) return port == 0x22A ? 0xAA : 0x00;
        u8 b = pending.front();
        pending.erase(pending.begin());
        return b;
    }
    void write(u16 port, u8 value) override {
        if (port == 0x22C && value == 0xE1 && answers) pending = {major, minor};
    }
};

TEST(OutputMode, ChosenAtTheVersionBoundaries) {
    struct Row {
        bool answers;
        u8 major, minor;
        u8 mode;
        uint32_t rate;
    } rows[] = {
        {false, 0, 0, mono_single_cycle, 22222},  // no answer: read as 0.00
        {true, 1, 0x05, mono_single_cycle, 22222},
        {true, 1, 0xFF, mono_single_cycle, 22222},
        {true, 2, 0x00, mono_single_cycle, 22222},  // 2.00 has no high speed
        {true, 2, 0x01, mono_auto_init, 45454},
        {true, 2, 0xFF, mono_auto_init, 45454},
        {true, 3, 0x00, stereo_high_speed, 44100},
        {true, 3, 0x02, stereo_high_speed, 44100},
        {true, 4, 0x00, stereo_high_speed, 44100},  // 4.xx is treated as 3.00
        {true, 4, 0x05, stereo_high_speed, 44100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.major) + "." + std::to_string(r.minor));
        VersionDsp dsp(r.answers, r.major, r.minor);
        test::SoundMachine m(card(CardType::none));
        m.machine().map_ports(0x220, 0x22F, dsp);
        m.run([&] {
            sound_output.base_port = 0x220;
            select_output_mode();
            EXPECT_EQ(sound_output.output_mode, r.mode);
            EXPECT_EQ(sound_output.output_rate, r.rate);
        });
    }
}

TEST(ProgramDma, PortWritesForBufferAddresses) {
    struct Row {
        uint16_t segment, offset, length;
        uint8_t page, address_low, address_high, count_low, count_high;
    } rows[] = {
        {0x1234, 0x0000, 888, 0x01, 0x40, 0x23, 0x77, 0x03},
        {0x9FF8, 0x0000, 1816, 0x09, 0x80, 0xFF, 0x17, 0x07},
        {0x0FFF, 0x0020, 1760, 0x01, 0x10, 0x00, 0xDF, 0x06},  // the offset carries into the page
    };
    for (const Row& r : rows) {
        test::SoundMachine m(card(CardType::sb16));
        m.run([&] {
            m.start_trace();
            program_dma(0x58, r.segment, r.offset, r.length);
            EXPECT_EQ(m.stop_trace(),
                      (test::Traffic{out(0x0A, 0x05), out(0x0C, 0x00), out(0x0B, 0x59),
                                     out(0x83, r.page), out(0x02, r.address_low),
                                     out(0x02, r.address_high), out(0x03, r.count_low),
                                     out(0x03, r.count_high), out(0x0A, 0x01)}));
            const machine::Dma8237::Channel& c = m.dma().channel(1);
            EXPECT_EQ(c.page, r.page);
            EXPECT_EQ(c.base_address, r.address_high << 8 | r.address_low);
            EXPECT_EQ(c.base_count, r.length - 1);
            EXPECT_EQ(c.mode, 0x59);
            EXPECT_FALSE(c.masked);
        });
    }
}

TEST(InterruptLine, VectorAndMaskPerLine) {
    struct Row {
        uint16_t irq;
        uint8_t vector;
        uint16_t mask_port;
        uint8_t bit;
    } rows[] = {{5, 0x0D, 0x21, 0x20}, {7, 0x0F, 0x21, 0x80}, {2, 0x0A, 0x21, 0x04},
                {10, 0x72, 0xA1, 0x04}};
    for (const Row& r : rows) {
        test::SoundMachine m(card(CardType::sb16));
        m.run([&] {
            EXPECT_EQ(irq_vector(r.irq), r.vector);
            pc::out8(r.mask_port, 0xFF);
            sound_output.irq = r.irq;
            m.start_trace();
            unmask_irq();
            EXPECT_EQ(m.stop_trace(), (test::Traffic{in(r.mask_port, 0xFF),
                                                     out(r.mask_port, uint8_t(0xFF & ~r.bit))}));
        });
    }
}

TEST(StartStop, VectorHookedThenGivenBackAndCardHalted) {
    struct Row {
        CardType type;
        std::vector<uint8_t> stop_bytes;
        bool resets;  // stop ends with a DSP reset
    } rows[] = {{CardType::sb1, {0xD3}, false},
                {CardType::sb2, {0xD3, 0xD0, 0xDA, 0xD0}, true},
                {CardType::sb16, {0xD3, 0xD0, 0xDA, 0xD0}, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.type));
        test::SoundMachine m(card(r.type));
        m.run([&] {
            pc::FarAddress before = m.machine().vector(0x0D);
            ASSERT_TRUE(detect_card());
            ASSERT_TRUE(sound_init());
            pc::FarAddress hooked = m.machine().vector(0x0D);
            pc::FarAddress entry = m.machine().interrupt_entry(sound_interrupt);
            EXPECT_EQ(hooked.segment, entry.segment);
            EXPECT_EQ(hooked.offset, entry.offset);
            EXPECT_EQ(sound_output.saved_vector.segment, before.segment);
            EXPECT_EQ(sound_output.saved_vector.offset, before.offset);
            EXPECT_EQ(m.machine().pic().master.imr() & 0x20, 0);

            m.start_trace();
            sound_stop();
            test::Traffic t = m.stop_trace();
            EXPECT_EQ(test::written_to(t, 0x22C), r.stop_bytes);
            EXPECT_EQ(!test::written_to(t, 0x226).empty(), r.resets);
            EXPECT_EQ(m.machine().vector(0x0D).segment, before.segment);
            EXPECT_EQ(m.machine().vector(0x0D).offset, before.offset);
            EXPECT_EQ(m.machine().pic().master.imr() & 0x20, 0);  // the line stays open
            EXPECT_FALSE(m.card().speaker_on());
            EXPECT_FALSE(m.card().high_speed());
            // A single-cycle block runs out by itself; then nothing plays.
            m.machine().advance_to(m.machine().now() + 25 * machine::millisecond);
            EXPECT_FALSE(m.card().playing());
            uint64_t raised = m.card().interrupts_requested();
            m.machine().advance_to(m.machine().now() + 100 * machine::millisecond);
            EXPECT_EQ(m.card().interrupts_requested(), raised);
        });
    }
}

TEST(DmaBuffer, StraddleTest) {
    struct Row {
        uint16_t segment, length;
        bool straddles;
    } rows[] = {{0x0FF0, 256, false},  // ends on the last byte of the page
                {0x0FF0, 257, true},
                {0x1000, 1816, false},
                {0x9FF8, 1760, true}};
    for (const Row& r : rows) EXPECT_EQ(straddles_dma_page(r.segment, r.length), r.straddles);
}

// Fills memory so that the next block of DOS's first fit starts at `segment`.
Block place_next_block_at(uint16_t segment) {
    Block probe = block_allocate(1);
    block_free(probe);
    return block_allocate(uint16_t(segment - probe - 1));
}

TEST(DmaBuffer, StraddlingBlockIsSkippedAndGivenBack) {
    test::SoundMachine m(card(CardType::sb1));
    m.run([&] {
        constexpr uint16_t straddling = 0x1FF0;  // 888 bytes from here cross 20000h
        ASSERT_NE(place_next_block_at(straddling), 0);
        Block buffer = allocate_dma_buffer(56, 888);
        EXPECT_EQ(buffer, straddling + 57);  // the next block, past the boundary
        EXPECT_FALSE(straddles_dma_page(buffer, 888));
        EXPECT_EQ(block_allocate(56), straddling);  // the straddling block is free again
    });
}

TEST(DmaBuffer, CardPlaysTheWholeBufferFromItsPage) {
    test::SoundMachine m(card(CardType::sb2));
    m.run([&] {
        ASSERT_NE(place_next_block_at(0x1FE0), 0);
        ASSERT_TRUE(detect_card());
        ASSERT_TRUE(sound_init());
        EXPECT_FALSE(straddles_dma_page(sound_output.dma_buffer.segment, 1816));
        m.machine().advance_to(m.machine().now() + 200 * machine::millisecond);
        EXPECT_EQ(m.card().starved_bytes(), 0u);
        EXPECT_GE(m.played().size(), 5 * 1816u);
    });
}

TEST(OutOfMemory, MessagesInOrderAndNoHalfStartedCard) {
    const std::string no_memory = "\x8D\xA5\x20\xAC\xAE\xA3\xE3\x20\xA2\xEB\xA4\xA5\xAB\xA8\xE2\xEC\x20"
                                  "\xAF\xA0\xAC\xEF\xE2\xEC\x20";
    struct Row {
        CardType type;
        uint16_t free_paragraphs;
        bool started;
        std::string console;
    } rows[] = {
        {CardType::sb1, 55, false, no_memory + "(5)"},
        {CardType::sb16, 110, false, no_memory + "(5)"},
        {CardType::sb1, 56, false, no_memory + "(3)"},
        {CardType::sb1, 56 + 1 + 369, false, no_memory + "(4)"},
        {CardType::sb1, 56 + 1 + 369 + 1 + 56, true, "\r\n8 bit mono 22222 Hz single mode"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.free_paragraphs);
        test::SoundMachine m(card(r.type));
        m.run([&] {
            ASSERT_TRUE(detect_card());
            uint16_t largest = m.machine().dos_memory().largest_free();
            ASSERT_NE(block_allocate(uint16_t(largest - r.free_paragraphs - 1)), 0);
            ASSERT_EQ(m.machine().dos_memory().largest_free(), r.free_paragraphs);
            std::vector<uint8_t> vectors = m.vector_table();
            uint8_t mask = m.machine().pic().master.imr();
            size_t printed = m.machine().console().size();

            EXPECT_EQ(sound_init(), r.started);
            EXPECT_EQ(m.machine().console().substr(printed), r.console);
            if (r.started) return;
            EXPECT_EQ(m.vector_table(), vectors);
            EXPECT_EQ(m.machine().pic().master.imr(), mask);
            EXPECT_FALSE(m.card().playing());
            EXPECT_EQ(sound_output.dma_buffer.segment, 0);
        });
    }
}

}  // namespace
