// The interrupt service: what it sends, which half it refills, and the
// music it makes through the card compared with the mixer's own halves.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/assets.h"
#include "frame/dos_services.h"
#include "player/interrupt_work.h"
#include "player/mixer.h"
#include "player/player.h"
#include "sound/output_mode.h"
#include "sound/sound.h"
#include "tests/sound/sound_machine.h"

namespace {
using machine::CardType;
using machine::millisecond;
using test::card;
using test::in;
using test::out;

void write_builtin_module() {
    u16 handle = file_create("vum.mod");
    file_write(handle, asset_builtin_module, u16(asset_builtin_module_size));
    file_close(handle);
}

// Card accesses other than the write-status polls, and the controllers'.
test::Traffic service_traffic(const test::Traffic& t) {
    test::Traffic kept;
    for (const test::PortAccess& a : t)
        if (!(a.port == 0x22C && !a.out) && (a.port >= 0x220 || a.port == 0x20 || a.port == 0xA0))
            kept.push_back(a);
    return kept;
}

TEST(SoundInterrupt, FirstInterruptRefillsHalf0WithItsTraffic) {
    const test::Traffic acknowledge{in(0x22E, 0x7F), in(0x22F, 0xFF)};
    const test::Traffic restart{out(0x22C, 0x14), out(0x22C, 0xBB), out(0x22C, 0x01)};
    const test::Traffic eoi{out(0x20, 0x20), out(0xA0, 0x20)};
    struct Row {
        CardType type;
        bool restarts;
    } rows[] = {{CardType::sb1, true}, {CardType::sb2, false}, {CardType::sb16, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.type));
        test::SoundMachine m(card(r.type));
        m.run([&] {
            ASSERT_TRUE(detect_card());
            ASSERT_TRUE(sound_init());
            ASSERT_EQ(sound_output.current_half, 1);
            uint16_t h = uint16_t(sound_output.dma_buffer_length / 2);
            uint8_t* buffer = m.machine().memory() + (uint32_t(sound_output.dma_buffer.segment) << 4);
            std::fill(buffer, buffer + 2 * h, 0x11);

            m.start_trace();
            m.machine().advance_to(m.machine().now() + 21 * millisecond);
            test::Traffic t = service_traffic(m.stop_trace());

            EXPECT_EQ(sound_output.current_half, 0);
            EXPECT_EQ(m.dma_half(0), std::vector<uint8_t>(h, 0x80));
            EXPECT_EQ(m.dma_half(1), std::vector<uint8_t>(h, 0x11));  // still playing
            test::Traffic expected = acknowledge;
            if (r.restarts) expected.insert(expected.end(), restart.begin(), restart.end());
            expected.insert(expected.end(), eoi.begin(), eoi.end());
            EXPECT_EQ(t, expected);
        });
    }
}

TEST(SoundInterrupt, SilenceAtTheCardsRateUntilPlaying) {
    struct Row {
        CardType type;
        size_t interrupts_per_second;  // 50.05, 50.06 and 51.65 a second
        size_t bytes_per_second;
    } rows[] = {{CardType::sb1, 50, 22222}, {CardType::sb2, 50, 45454}, {CardType::sbpro, 51, 45454}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.type));
        test::SoundMachine m(card(r.type));
        m.run([&] {
            ASSERT_TRUE(detect_card());
            ASSERT_TRUE(sound_init());
            m.played().clear();
            m.start_trace();
            machine::Time start = m.machine().now();
            m.machine().advance_to(start + machine::second);
            m.card().catch_up();
            EXPECT_EQ(test::written_to(m.stop_trace(), 0xA0).size(), r.interrupts_per_second);
            EXPECT_NEAR(double(m.played().size()), double(r.bytes_per_second), 0.001 * r.bytes_per_second);
            EXPECT_EQ(m.played(), std::vector<uint8_t>(m.played().size(), 0x80));
            EXPECT_EQ(m.card().starved_bytes(), 0u);
        });
    }
}

// The halves the mixer makes for `mode`, one interrupt's work after another.
std::vector<uint8_t> mixer_halves(CardType type, int halves) {
    std::vector<uint8_t> stream;
    test::SoundMachine m(card(type));
    m.run([&] {
        ASSERT_TRUE(detect_card());
        select_output_mode();
        sound_output.dma_buffer_length = dma_buffer_length_for(sound_output.output_rate);
        sound_output.dma_buffer = pc::FarAddress{0, block_allocate(sound_output.dma_buffer_length / 16 + 1)};
        clear_voices();
        ASSERT_TRUE(alloc_mixer_buffers());
        write_builtin_module();
        init_player();
        load_module("vum.mod");
        playing = 1;
        for (int k = 0; k < halves; ++k) {
            sound_output.current_half ^= 1;
            refill_half_and_tick();
            std::vector<uint8_t> half = m.dma_half(sound_output.current_half);
            stream.insert(stream.end(), half.begin(), half.end());
        }
    });
    return stream;
}

// Playing starts right after an interrupt, as the program's start does
// somewhere in a half. Counting from that half's end: the other half plays
// what was put there while nothing played, then the half the next interrupt
// mixed before its first tick, then the tick's notes. So exactly two halves
// of silence come before the mixer's own halves, the first of which is the
// silence mixed before the first tick, and the first note is heard in the
// fourth half from the start.
TEST(SoundInterrupt, CardPlaysExactlyTheMixersHalvesTwoHalvesAfterTheStart) {
    for (CardType type : {CardType::sb1, CardType::sb2, CardType::sbpro}) {
        SCOPED_TRACE(int(type));
        std::vector<uint8_t> played;
        size_t started = 0, half = 0;
        test::SoundMachine m(card(type));
        m.run([&] {
            ASSERT_TRUE(detect_card());
            ASSERT_TRUE(sound_init());
            write_builtin_module();
            init_player();
            load_module("vum.mod");
            half = sound_output.dma_buffer_length / 2;
            for (u8 refilled = sound_output.current_half; sound_output.current_half == refilled;)
                m.machine().advance_to(m.machine().now() + 10 * machine::microsecond);
            m.card().catch_up();
            started = m.played().size();
            playing = 1;
            m.machine().advance_to(m.machine().now() + 2 * machine::second);
            sound_stop();
            free_module();
            played = m.played();
        });
        size_t halves_before = (started + half / 2) / half;
        ASSERT_LE(started - halves_before * half, 1u);  // the interrupt came at the half's end
        std::vector<uint8_t> expected((halves_before + 2) * half, 0x80);
        std::vector<uint8_t> mixed = mixer_halves(type, 120);
        ASSERT_EQ(mixed.size(), 120 * half);
        expected.insert(expected.end(), mixed.begin(), mixed.end());
        // The built-in tune sounds on its first tick: after three halves of
        // silence from the start, whatever the mixer makes of it.
        size_t first_sound = size_t(std::find_if(played.begin(), played.end(), [](uint8_t b) { return b != 0x80; }) -
                                    played.begin());
        EXPECT_GE(first_sound, (halves_before + 3) * half);
        EXPECT_LT(first_sound, (halves_before + 4) * half);
        ASSERT_GT(played.size(), expected.size() / 2);
        size_t compared = played.size() - 4 * half;  // the stop cuts the last halves short
        played.resize(compared);
        expected.resize(compared);
        EXPECT_TRUE(played == expected) << "first difference at byte "
                                        << std::mismatch(played.begin(), played.end(), expected.begin()).first -
                                               played.begin()
                                        << " of " << compared << "; playing began at byte " << started;
    }
}

}  // namespace
