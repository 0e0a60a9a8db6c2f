// A Sound Blaster card: the DSP (reset handshake, command parser, 8-bit
// DMA playback, interrupts) and, on the cards that have one, the mixer.
// Driven only through its 16 ports and DMA channel 1, like the card.
//
// Playback is lazy but exact: the bytes that the clock has passed are
// fetched through the 8237 and handed to the sink whenever the card is
// touched, when a block ends and when the host asks (catch_up). A byte is
// fetched no earlier than a real card would fetch it, so a refill that the
// interrupt handler makes at a block's end is what plays next.
#pragma once
#include <cstddef>
#include <functional>

#include "machine/dma8237.h"
#include "machine/machine.h"

namespace machine {

// What the card is playing: its byte rate and whether bytes form
// two-byte stereo frames.
struct PlaybackFormat {
    u32 bytes_per_second = 0;
    bool stereo = false;
};

class SoundBlaster : public PortDevice {
public:
    using Sink = std::function<void(const u8*, size_t)>;

    struct Model {
        u16 dsp_version;  // major x 256 + minor
        bool has_mixer;
    };

    // A card at `base` whose interrupt is `raise_interrupt` (an edge on its
    // line) and whose DMA channel `dma_channel` lives on `dma`.
    SoundBlaster(Machine& machine, Dma8237& dma, int dma_channel, u16 base, Model model,
                 std::function<void()> raise_interrupt);
    ~SoundBlaster() override;

    u8 read(u16 port) override;
    void write(u16 port, u8 value) override;

    // Played bytes go here, whole stereo frames at a time; none when unset.
    void set_sink(Sink sink) { sink_ = std::move(sink); }
    // Hands the sink every byte the clock has passed.
    void catch_up();
    // The byte rate of the transfer that plays or played last; before any,
    // the rate of the time constant.
    PlaybackFormat format() const;

    // Observable state for tests and hosts.
    bool playing() const { return playback_.running; }
    bool speaker_on() const { return dsp_.speaker; }
    bool high_speed() const { return dsp_.high_speed; }
    u8 time_constant() const { return dsp_.time_constant; }
    // Bytes the DMA channel failed to deliver (played as silence instead).
    uint64_t starved_bytes() const { return starved_; }
    // Block ends and F2h commands, including those that raised no edge.
    uint64_t interrupts_requested() const { return interrupts_; }

    static constexpr Time reset_answer_delay = 20 * microsecond;

private:
    struct Dsp {
        bool reset_line = false;
        u8 queue[4] = {};  // bytes waiting at the read-data port
        int queued = 0;
        u8 latch = 0xFF;   // what the read-data port gives when nothing waits
        u8 command = 0;    // command collecting arguments; 0 = none
        int arguments_wanted = 0;
        int arguments_had = 0;
        u8 arguments[2] = {};
        u8 time_constant = 0;
        u16 block_length = 0;  // from 48h: bytes - 1
        bool speaker = false;
        bool high_speed = false;  // deaf to commands until a reset
        bool irq8_pending = false;
        EventId reset_answer = 0;
    };
    struct Playback {
        bool running = false;
        bool auto_init = false;
        Time block_start = 0;
        Time byte_period = 0;
        u32 block_bytes = 0;
        u32 played = 0;  // bytes of this block already handed on
        EventId block_end = 0;
    };
    struct Mixer {
        u8 index = 0;
        u8 reg[256] = {};
    };

    // Ports.
    void write_reset(u8 value);
    void write_dsp(u8 value);
    u8 read_data();
    u8 read_status();
    void write_mixer(u8 value);
    u8 read_mixer() const;

    // DSP commands.
    void begin_command(u8 command);
    void run_command();
    void push(u8 byte);
    void reset_dsp();
    void interrupt();

    // Playback.
    Time byte_period(bool high_speed) const;
    void start_block(u32 bytes, bool auto_init);
    void halt();
    void play_until(Time t);
    void end_block();
    void emit(u8* bytes, size_t count);

    Machine& machine_;
    Dma8237& dma_;
    int dma_channel_;
    u16 base_;
    Model model_;
    std::function<void()> raise_interrupt_;
    Sink sink_;
    Dsp dsp_;
    Playback playback_;
    Mixer mixer_;
    bool odd_byte_waiting_ = false;  // first half of a stereo frame
    u8 odd_byte_ = 0;
    uint64_t starved_ = 0;
    uint64_t interrupts_ = 0;
};

}  // namespace machine
