// A software PC with the sound hardware installed, for the sound tests:
// the program runs inside Machine::run, port traffic is taken from the
// machine's trace, and the card's played bytes are collected.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/cards.h"
#include "machine/machine.h"
#include "pc/sound_output.h"
#include "player/player.h"
#include "tests/support/port_capture.h"
#include "tests/support/scratch_directory.h"

namespace test {

class SoundMachine {
public:
    explicit SoundMachine(machine::CardConfig card = {}, unsigned memory_kb = 640)
        : scratch_("vumsound"), machine_(scratch_.config(memory_kb)) {
        devices_ = machine::install_card(machine_, card);
        if (devices_.card)
            devices_.card->set_sink([this](const uint8_t* b, size_t n) { played_.insert(played_.end(), b, b + n); });
        sound_output = SoundOutput{};
        playing = 0;
    }

    // Runs `body` as the program; returns its return code.
    int run(const std::function<void()>& body) {
        body_ = &body;
        return machine_.run([] { (*body_)(); }, "");
    }

    void start_trace() { trace_.start(machine_); }
    // The program's port accesses since start_trace.
    Traffic stop_trace() { return trace_.stop(); }

    // Four bytes of the vector table for each of vectors 0..255.
    std::vector<uint8_t> vector_table() const {
        return std::vector<uint8_t>(machine_.memory(), machine_.memory() + 1024);
    }
    // One half of the DMA buffer as it is in memory now.
    std::vector<uint8_t> dma_half(int half) const {
        uint16_t h = uint16_t(sound_output.dma_buffer_length / 2);
        const uint8_t* start = linear(sound_output.dma_buffer.segment) + half * h;
        return std::vector<uint8_t>(start, start + h);
    }
    const uint8_t* linear(uint16_t segment) const { return machine_.memory() + (uint32_t(segment) << 4); }

    machine::Machine& machine() { return machine_; }
    machine::SoundBlaster& card() { return *devices_.card; }
    machine::Dma8237& dma() { return *devices_.dma; }
    std::vector<uint8_t>& played() { return played_; }

private:
    ScratchDirectory scratch_;
    machine::Machine machine_;
    machine::SoundDevices devices_;
    std::vector<uint8_t> played_;
    PortCapture trace_;
    static inline const std::function<void()>* body_ = nullptr;
};

inline machine::CardConfig card(machine::CardType type, uint16_t port = 0x220, int irq = 5) {
    machine::CardConfig c;
    c.type = type;
    c.port = port;
    c.irq = irq;
    return c;
}

}  // namespace test
