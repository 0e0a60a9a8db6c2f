// DSP byte access and card detection: the port scan, the interrupt probe
// and what both leave behind.
#include <gtest/gtest.h>

#include "sound/dsp.h"
#include "sound/sound.h"
#include "tests/sound/sound_machine.h"

namespace {
using machine::CardType;
using test::card;
using test::in;
using test::out;

// A DSP that answers the reset and nothing else: never busy, never a byte
// waiting, no interrupt.
struct MuteDsp : machine::PortDevice {
    u16 base;
    explicit MuteDsp(u16 b) : base(b) {}
    u8 read(u16 port) override {
        switch (port - base) {
        case 0x0A: return 0xAA;
        case 0x0C:
        case 0x0E: return 0x00;
        default: return 0xFF;
        }
    }
    void write(u16, u8) override {}
};

TEST(DspAccess, VersionPerCard) {
    struct Row {
        CardType type;
        uint16_t version;
    } rows[] = {{CardType::sb1, 0x0105}, {CardType::sb2, 0x0201},
                {CardType::sbpro, 0x0302}, {CardType::sb16, 0x0405}};
    for (const Row& r : rows) {
        test::SoundMachine m(card(r.type));
        m.run([&] {
            sound_output.base_port = 0x220;
            EXPECT_TRUE(dsp_reset());
            EXPECT_EQ(dsp_version(), r.version);
        });
    }
}

TEST(DspAccess, MuteDspReadsZeroAfterBoundedPolls) {
    test::SoundMachine m(card(CardType::none));
    MuteDsp mute(0x220);
    m.machine().map_ports(0x220, 0x22F, mute);
    m.run([&] {
        sound_output.base_port = 0x220;
        m.start_trace();
        EXPECT_EQ(dsp_read(), 0);
        test::Traffic t = m.stop_trace();
        EXPECT_EQ(t.size(), dsp_byte_polls);  // status polls only, no data read
        EXPECT_EQ(t.back(), in(0x22E, 0x00));
        EXPECT_EQ(dsp_version(), 0);
    });
}

TEST(DspAccess, BusyPortStillGetsTheByte) {
    test::SoundMachine m(card(CardType::none));  // an empty bus reads FFh: always busy
    m.run([&] {
        sound_output.base_port = 0x220;
        m.start_trace();
        dsp_write(0xE1);
        test::Traffic t = m.stop_trace();
        ASSERT_EQ(t.size(), dsp_byte_polls + 1u);
        EXPECT_EQ(t[0], in(0x22C, 0xFF));
        EXPECT_EQ(t.back(), out(0x22C, 0xE1));
    });
}

TEST(DspAccess, MixerRegisterThroughIndexAndData) {
    test::SoundMachine m(card(CardType::sbpro));
    m.run([&] {
        sound_output.base_port = 0x220;
        m.start_trace();
        mixer_write(0x0E, 0x22);
        EXPECT_EQ(mixer_read(0x0E), 0x22);
        EXPECT_EQ(m.stop_trace(),
                  (test::Traffic{out(0x224, 0x0E), out(0x225, 0x22), out(0x224, 0x0E), in(0x225, 0x22)}));
    });
}

TEST(Detect, OutcomeAndWhatItLeavesBehind) {
    struct Row {
        machine::CardConfig config;
        bool found;
        uint16_t base_port;
        uint16_t irq;
    };
    machine::CardConfig rival = card(CardType::sb16);
    rival.rival_on_line_7 = true;
    Row rows[] = {
        {card(CardType::sb16), true, 0x220, 5},
        {card(CardType::sb1, 0x210, 7), true, 0x210, 7},
        {card(CardType::sb2, 0x250, 3), true, 0x250, 3},
        {card(CardType::sbpro, 0x240, 2), true, 0x240, 2},  // through the slave's line 9
        {card(CardType::sb16, 0x260, 5), false, 0x260, 0},  // above the scan
        {card(CardType::sb16, 0x200, 5), false, 0x260, 0},  // below the scan
        {card(CardType::none), false, 0x260, 0},
        {card(CardType::sb16, 0x220, 10), false, 0x220, 0},  // a line the probe does not hear
        {card(CardType::sb16, 0x220, 4), false, 0x220, 0},
        {rival, true, 0x220, 7},  // the other device's line is taken
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "card at " << std::hex << r.config.port << " irq "
                                        << std::dec << r.config.irq);
        test::SoundMachine m(r.config);
        m.run([&] {
            std::vector<uint8_t> vectors = m.vector_table();
            uint8_t master = m.machine().pic().master.imr(), slave = m.machine().pic().slave.imr();
            EXPECT_EQ(detect_card(), r.found);
            EXPECT_EQ(sound_output.base_port, r.base_port);
            EXPECT_EQ(sound_output.irq, r.irq);
            EXPECT_EQ(m.vector_table(), vectors);
            EXPECT_EQ(m.machine().pic().master.imr(), master);
            EXPECT_EQ(m.machine().pic().slave.imr(), slave);
        });
    }
}

TEST(Detect, ScanStopsAtTheFirstAnsweringPort) {
    test::SoundMachine m(card(CardType::sb16, 0x220, 5));
    m.run([&] {
        m.start_trace();
        ASSERT_TRUE(detect_card());
        test::Traffic t = m.stop_trace();
        test::Traffic at_210 = test::ports_in(t, 0x210, 0x21F);
        test::Traffic expected{out(0x216, 1), in(0x216, 0xFF), in(0x216, 0xFF), in(0x216, 0xFF),
                               in(0x216, 0xFF), out(0x216, 0)};
        expected.insert(expected.end(), dsp_reset_polls, in(0x21A, 0xFF));
        EXPECT_EQ(at_210, expected);
        EXPECT_TRUE(test::ports_in(t, 0x230, 0x25F).empty());
        // 220h: the reset, F2h, then the probe handler's acknowledge.
        test::Traffic at_220 = test::ports_in(t, 0x220, 0x22F);
        EXPECT_EQ(at_220.back(), in(0x22E, 0x7F));
        EXPECT_EQ(test::written_to(at_220, 0x22C), std::vector<uint8_t>{0xF2});
    });
}

TEST(Detect, ProbeMasksLinesWhileVectorsChange) {
    test::SoundMachine m(card(CardType::sb16));
    m.run([&] {
        uint8_t mask = m.machine().pic().master.imr();
        m.start_trace();
        ASSERT_TRUE(detect_card());
        test::Traffic t = m.stop_trace();
        EXPECT_EQ(test::ports_in(t, 0x21, 0x21),
                  (test::Traffic{in(0x21, mask), out(0x21, mask | 0xAC), out(0x21, mask & 0x53),
                                 out(0x21, mask | 0xAC), out(0x21, mask)}));
        // One end of interrupt, from the probe handler, to the master only.
        EXPECT_EQ(test::written_to(t, 0x20), std::vector<uint8_t>{0x20});
        EXPECT_TRUE(test::written_to(t, 0xA0).empty());
    });
}

}  // namespace
