// Modelling choices, where a real card leaves room:
// - F2h raises the interrupt at once, at the event point of the write: the
//   program's probe then waits on a memory variable, which involves no event
//   point at which a later interrupt could be delivered.
// - The write-buffer status reads busy only while a high-speed transfer
//   runs, when the DSP takes no commands until a reset.
// - With the speaker off the card still fetches and times every byte, and
//   hands silence (80h) to the sink instead: a recording keeps the card's
//   timing whatever the speaker does.
// - A byte the DMA channel does not deliver (channel masked, not in read
//   mode, terminal count without auto-initialise) plays as silence and is
//   counted in starved_bytes.
// - The interrupt is an edge: a block that ends while the previous
//   interrupt has not been acknowledged (read of +0Eh) raises none.
// - A DSP before 4.00 plays the normal-speed commands (14h, 1Ch) at no more
//   than the 23 kHz Creative documents for them; a time constant asking for
//   more gets that rate. High-speed transfers (90h) play at the time
//   constant's rate.
#include "machine/sound_blaster.h"

#include <algorithm>

#include "pc/card_registers.h"

namespace machine {
namespace {

constexpr u8 open_bus = 0xFF;
constexpr u8 status_clear = 0x7F;
constexpr u8 silence = 0x80;
constexpr u8 mixer_reset_register = 0x00;
constexpr size_t fetch_chunk = 1024;
constexpr u16 first_unlimited_version = 0x0400;
constexpr Time normal_speed_shortest_period = second / 23000;

struct CommandInfo {
    u8 command;
    u8 arguments;
    u16 first_version;  // DSPs older than this ignore the byte
};

constexpr CommandInfo command_table[] = {
    {sb::cmd_single_cycle_8bit, 2, 0x0100},
    {sb::cmd_auto_init_8bit, 0, 0x0200},
    {sb::cmd_time_constant, 1, 0x0100},
    {sb::cmd_block_size, 2, 0x0200},
    {sb::cmd_high_speed_auto_init_8bit, 0, 0x0201},
    {sb::cmd_mono_input, 0, 0x0300},
    {sb::cmd_stereo_input, 0, 0x0300},
    {sb::cmd_halt_8bit, 0, 0x0100},
    {sb::cmd_speaker_on, 0, 0x0100},
    {sb::cmd_speaker_off, 0, 0x0100},
    {sb::cmd_exit_auto_init_8bit, 0, 0x0200},
    {sb::cmd_version, 0, 0x0100},
    {sb::cmd_raise_8bit_irq, 0, 0x0100},
};

const CommandInfo* find_command(u8 command, u16 version) {
    for (const CommandInfo& c : command_table)
        if (c.command == command) return version >= c.first_version ? &c : nullptr;
    return nullptr;
}

}  // namespace

SoundBlaster::SoundBlaster(Machine& machine, Dma8237& dma, int dma_channel, u16 base, Model model,
                           std::function<void()> raise_interrupt)
    : machine_(machine),
      dma_(dma),
      dma_channel_(dma_channel),
      base_(base),
      model_(model),
      raise_interrupt_(std::move(raise_interrupt)) {}

SoundBlaster::~SoundBlaster() {
    machine_.cancel(playback_.block_end);
    machine_.cancel(dsp_.reset_answer);
}

u8 SoundBlaster::read(u16 port) {
    catch_up();
    switch (port - base_) {
    case sb::mixer_index: return model_.has_mixer ? mixer_.index : open_bus;
    case sb::mixer_data: return read_mixer();
    case sb::dsp_read_data: return read_data();
    case sb::dsp_write: return dsp_.high_speed ? open_bus : status_clear;
    case sb::dsp_read_status: return read_status();
    case sb::dsp_ack_16bit: return open_bus;  // no 16-bit transfer is modelled
    default: return open_bus;
    }
}

void SoundBlaster::write(u16 port, u8 value) {
    catch_up();
    switch (port - base_) {
    case sb::mixer_index: mixer_.index = value; break;
    case sb::mixer_data: write_mixer(value); break;
    case sb::dsp_reset: write_reset(value); break;
    case sb::dsp_write: write_dsp(value); break;
    default: break;
    }
}

void SoundBlaster::catch_up() { play_until(machine_.now()); }

PlaybackFormat SoundBlaster::format() const {
    Time period = playback_.byte_period != 0 ? playback_.byte_period : byte_period(false);
    bool stereo = model_.has_mixer && (mixer_.reg[sb::mixer_output_control] & sb::output_stereo_bit);
    return PlaybackFormat{u32(second / period), stereo};
}

Time SoundBlaster::byte_period(bool high_speed) const {
    Time period = Time(256 - dsp_.time_constant) * microsecond;
    if (high_speed || model_.dsp_version >= first_unlimited_version) return period;
    return std::max(period, normal_speed_shortest_period);
}

// ---- ports ------------------------------------------------------------

// The reset happens on the falling edge; AAh follows a little later.
void SoundBlaster::write_reset(u8 value) {
    if (value & 1) {
        dsp_.reset_line = true;
    } else if (dsp_.reset_line) {
        dsp_.reset_line = false;
        reset_dsp();
    }
}

void SoundBlaster::write_dsp(u8 value) {
    if (dsp_.high_speed) return;
    if (dsp_.command == 0) return begin_command(value);
    dsp_.arguments[dsp_.arguments_had++] = value;
    if (dsp_.arguments_had == dsp_.arguments_wanted) run_command();
}

u8 SoundBlaster::read_data() {
    if (dsp_.queued > 0) {
        dsp_.latch = dsp_.queue[0];
        std::copy(dsp_.queue + 1, dsp_.queue + dsp_.queued, dsp_.queue);
        --dsp_.queued;
    }
    return dsp_.latch;
}

// Also the 8-bit interrupt's acknowledge.
u8 SoundBlaster::read_status() {
    dsp_.irq8_pending = false;
    return dsp_.queued > 0 ? u8(status_clear | sb::status_bit) : status_clear;
}

void SoundBlaster::write_mixer(u8 value) {
    if (!model_.has_mixer) return;
    if (mixer_.index == mixer_reset_register) {
        std::fill(std::begin(mixer_.reg), std::end(mixer_.reg), 0);
        return;
    }
    mixer_.reg[mixer_.index] = value;
}

u8 SoundBlaster::read_mixer() const {
    return model_.has_mixer ? mixer_.reg[mixer_.index] : open_bus;
}

// ---- DSP commands -------------------------------------------------------

void SoundBlaster::begin_command(u8 command) {
    const CommandInfo* info = find_command(command, model_.dsp_version);
    if (info == nullptr) return;
    dsp_.command = command;
    dsp_.arguments_wanted = info->arguments;
    dsp_.arguments_had = 0;
    if (info->arguments == 0) run_command();
}

void SoundBlaster::run_command() {
    u8 command = dsp_.command;
    u16 word = u16(dsp_.arguments[0] | dsp_.arguments[1] << 8);
    dsp_.command = 0;
    switch (command) {
    case sb::cmd_single_cycle_8bit: start_block(u32(word) + 1, false); break;
    case sb::cmd_auto_init_8bit: start_block(u32(dsp_.block_length) + 1, true); break;
    case sb::cmd_time_constant: dsp_.time_constant = dsp_.arguments[0]; break;
    case sb::cmd_block_size: dsp_.block_length = word; break;
    case sb::cmd_high_speed_auto_init_8bit:
        dsp_.high_speed = true;
        start_block(u32(dsp_.block_length) + 1, true);
        break;
    case sb::cmd_halt_8bit: halt(); break;
    case sb::cmd_speaker_on: dsp_.speaker = true; break;
    case sb::cmd_speaker_off: dsp_.speaker = false; break;
    case sb::cmd_exit_auto_init_8bit: playback_.auto_init = false; break;
    case sb::cmd_version:
        push(u8(model_.dsp_version >> 8));
        push(u8(model_.dsp_version));
        break;
    case sb::cmd_raise_8bit_irq: interrupt(); break;
    default: break;  // A0h/A8h choose the input mode, which playback does not use
    }
}

void SoundBlaster::push(u8 byte) {
    if (dsp_.queued < int(std::size(dsp_.queue))) dsp_.queue[dsp_.queued++] = byte;
}

void SoundBlaster::reset_dsp() {
    halt();
    machine_.cancel(dsp_.reset_answer);
    Dsp fresh;
    fresh.time_constant = dsp_.time_constant;
    fresh.latch = dsp_.latch;
    dsp_ = fresh;
    dsp_.reset_answer =
        machine_.schedule(machine_.now() + reset_answer_delay, [this] { push(sb::reset_ready); });
}

void SoundBlaster::interrupt() {
    ++interrupts_;
    if (dsp_.irq8_pending) return;
    dsp_.irq8_pending = true;
    raise_interrupt_();
}

// ---- playback ---------------------------------------------------------

void SoundBlaster::start_block(u32 bytes, bool auto_init) {
    halt();
    Playback& p = playback_;
    p.running = true;
    p.auto_init = auto_init;
    p.block_start = machine_.now();
    p.byte_period = byte_period(dsp_.high_speed);
    p.block_bytes = bytes;
    p.played = 0;
    p.block_end = machine_.schedule(p.block_start + bytes * p.byte_period, [this] { end_block(); });
}

void SoundBlaster::halt() {
    catch_up();
    machine_.cancel(playback_.block_end);
    playback_.running = false;
}

// Fetches and hands on the bytes of the current block whose time is before t.
void SoundBlaster::play_until(Time t) {
    Playback& p = playback_;
    if (!p.running || t < p.block_start) return;
    u32 due = u32(std::min<Time>(p.block_bytes, (t - p.block_start) / p.byte_period));
    while (p.played < due) {
        u8 bytes[fetch_chunk];
        size_t n = std::min<size_t>(fetch_chunk, due - p.played);
        size_t got = dma_.read_transfer(dma_channel_, bytes, n);
        std::fill(bytes + got, bytes + n, silence);
        starved_ += n - got;
        if (!dsp_.speaker) std::fill(bytes, bytes + n, silence);
        p.played += u32(n);
        emit(bytes, n);
    }
}

void SoundBlaster::end_block() {
    Playback& p = playback_;
    Time end = p.block_start + p.block_bytes * p.byte_period;
    play_until(end);
    if (p.auto_init) {
        p.block_start = end;
        p.played = 0;
        p.block_end = machine_.schedule(end + p.block_bytes * p.byte_period, [this] { end_block(); });
    } else {
        p.running = false;
    }
    interrupt();
}

// Mono bytes go on as they come; stereo bytes only as whole frames.
void SoundBlaster::emit(u8* bytes, size_t count) {
    if (!sink_ || count == 0) return;
    if (!format().stereo) return sink_(bytes, count);
    u8 frames[fetch_chunk + 2];
    size_t n = 0;
    if (odd_byte_waiting_) frames[n++] = odd_byte_;
    std::copy(bytes, bytes + count, frames + n);
    n += count;
    odd_byte_waiting_ = (n % 2) != 0;
    if (odd_byte_waiting_) odd_byte_ = frames[--n];
    sink_(frames, n);
}

}  // namespace machine
