#include "machine/machine.h"

#include "assets/builtin_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace machine {
namespace {
Machine* current_machine = nullptr;

constexpr u32 tick_count_address = 0x46C;
constexpr u32 midnight_flag_address = 0x470;
constexpr u32 ticks_per_day = 0x1800B0;
constexpr u32 memory_size_address = 0x413;  // conventional memory in KB
constexpr u8 video_mode_graphics = 0x13;
constexpr u8 video_mode_text = 0x03;
constexpr u8 video_mode_keep_memory = 0x80;
constexpr u32 video_memory = 0xA0000;
constexpr u32 video_memory_bytes = 0x10000;
constexpr u32 screen_bytes = 64000;
constexpr u8 timer_vector = 0x08, keyboard_vector = 0x09;
constexpr u8 bus_irq2_vector = 0x0A, slave_irq9_vector = 0x71;
constexpr int timer_irq = 0;

// The timer's channel 0 at the BIOS's divisor 65536 of 3579545/3 Hz:
// tick k happens at k * 65536 * 3e9 / 3579545 ns.
Time timer_tick_time(u64 k) {
    unsigned __int128 ns = (unsigned __int128)k * 65536u * 3000000000u;
    return Time(ns / 3579545u);
}

unsigned clamp_memory(unsigned kb) {
    return std::clamp(kb, layout::min_memory_kb, layout::max_memory_kb);
}

// Restores the interrupted program's far windows and flag when a handler
// returns or leaves through int 21h 4Ch.
struct HandlerFrame {
    explicit HandlerFrame(bool& flag) : flag_(flag), saved_flag_(flag) {
        saved_a_ = pc::far_a.state;
        saved_b_ = pc::far_b.state;
        flag_ = false;
    }
    ~HandlerFrame() {
        pc::far_a.state = saved_a_;
        pc::far_b.state = saved_b_;
        flag_ = saved_flag_;
    }
    bool& flag_;
    bool saved_flag_;
    pc::FarWindowState saved_a_, saved_b_;
};
}  // namespace

Machine& current() {
    if (current_machine == nullptr) {
        std::fprintf(stderr, "software PC: the program ran with no machine made\n");
        std::abort();
    }
    return *current_machine;
}

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      memory_(layout::memory_size + layout::guard_size, 0),
      memory_top_(u16(clamp_memory(config_.memory_kb) * 64)),
      dos_memory_(memory_.data()),
      asset_block_(builtin_asset_block()),
      files_(config_.working_directory, [this](u8 c) { teletype(c); }),
      text_screen_(memory_.data()),
      start_(std::chrono::steady_clock::now()),
      ports_(0x10000, nullptr),
      vga_(now_) {
    map_ports(pic::master_command, pic::master_mask, pic_);
    map_ports(pic::slave_command, pic::slave_mask, pic_);
    map_ports(vga::dac_mask, vga::input_status_1, vga_);
    map_ports(keyboard_controller::data, keyboard_controller::data, keyboard_);
    map_ports(keyboard_controller::status, keyboard_controller::status, keyboard_);
    prepare_memory();
    write_psp("");
    schedule_timer_tick(1);
    make_current();
}

Machine::~Machine() {
    if (current_machine == this) {
        current_machine = nullptr;
        pc::far_a.state = {};
        pc::far_b.state = {};
    }
}

void Machine::make_current() {
    current_machine = this;
    pc::far_a.state = {};
    pc::far_b.state = {};
}

void Machine::write16(u32 address, u16 value) {
    write8(address, u8(value));
    write8(address + 1, u8(value >> 8));
}

// Vectors to the BIOS's routines, the BIOS data area, DOS's memory chain,
// an empty text screen.
void Machine::prepare_memory() {
    for (int n = 0; n < 256; ++n)
        set_vector(u8(n), pc::FarAddress{u16(layout::bios_entry_offset + 4 * n), layout::bios_segment});
    write16(memory_size_address, u16(memory_top_ / 64));
    bios_keyboard::reset(memory_.data());
    const bool fits = program_fits();
    dos_memory_.format(layout::first_mcb, layout::program_mcb,
                       fits ? u16(loaded_paragraphs()) : layout::program_paragraphs, memory_top_);
    if (fits) load_far_module();
    set_video_mode(video_mode_text);
}

u32 Machine::loaded_paragraphs() const {
    return layout::program_paragraphs + (asset_block::far_module_size(asset_block_.data()) + 15) / 16;
}

bool Machine::program_fits() const { return layout::psp + loaded_paragraphs() <= memory_top_; }

// The far module follows the program's 64 KB segment, as an .EXE's load
// image goes on after it.
void Machine::load_far_module() {
    const u32 at = (u32(layout::psp) + asset_block::far_module_paragraph) << 4;
    // As many bytes as the block says and has: program_fits counted those it says.
    const size_t near = std::min<size_t>(asset_block::block_size(asset_block_.data()), asset_block_.size());
    const size_t bytes = std::min<size_t>(asset_block::far_module_size(asset_block_.data()), asset_block_.size() - near);
    std::copy_n(asset_block_.begin() + long(near), bytes, memory_.begin() + at);
}

// The PSP as DOS builds it: int 20h at 0, the top of memory at 2, the
// command tail's length at 80h and its bytes from 81h, closed by CR.
void Machine::write_psp(std::string_view command_tail) {
    u32 psp = u32(layout::psp) << 4;
    std::memset(&memory_[psp], 0, 0x100);
    memory_[psp] = 0xCD;
    memory_[psp + 1] = 0x20;
    write16(psp + 2, memory_top_);
    size_t length = std::min<size_t>(command_tail.size(), layout::max_command_tail);
    memory_[psp + layout::command_tail_length] = u8(length);
    std::memcpy(&memory_[psp + layout::command_tail], command_tail.data(), length);
    memory_[psp + layout::command_tail + length] = 0x0D;
}

int Machine::run(void (*entry)(), std::string_view command_tail) {
    make_current();
    prepare_memory();
    entries_.fill(nullptr);
    interrupt_flag_ = true;
    write_psp(command_tail);
    if (!program_fits()) {
        for (const char* c = "Program too big to fit in memory\r\n"; *c != 0; ++c) teletype(u8(*c));
        return 1;
    }
    int code = 0;
    try {
        entry();
    } catch (const ProgramExit& exit) {
        code = exit.return_code;
    }
    files_.close_all();
    return code;
}

u32 Machine::far_reach(u16 segment) const {
    if (segment == layout::vector_segment) return layout::vector_table_bytes;
    if (segment == layout::video_segment || segment == layout::psp) return 0x10000;
    return dos_memory_.reach(segment);
}

std::span<const u8> Machine::screen() const {
    return std::span<const u8>(&memory_[video_memory], screen_bytes);
}

void Machine::watch_screen(bool on) {
    watching_screen_ = on;
    std::span<const u8> now = screen();
    screen_seen_.assign(now.begin(), now.end());
}

void Machine::note_screen_change() {
    std::span<const u8> now = screen();
    if (std::equal(now.begin(), now.end(), screen_seen_.begin())) return;
    bool seen = status_poll_ && status_poll_retrace_ && Vga::retrace_active(now_);
    screen_changes_.push_back({now_, seen});
    std::copy(now.begin(), now.end(), screen_seen_.begin());
}

// ---- console --------------------------------------------------------------

void Machine::set_video_mode(u8 mode) {
    video_mode_ = mode & u8(~video_mode_keep_memory);
    bool clear = (mode & video_mode_keep_memory) == 0;
    if (video_mode_ == video_mode_graphics && clear)
        std::memset(&memory_[video_memory], 0, video_memory_bytes);
    if (video_mode_ == video_mode_text && clear) text_screen_.clear();
    vga_.load_default_palette();
}

// In mode 13h the character reaches the console only: the picture is the
// program's, and nothing the program shows is drawn by the BIOS there.
void Machine::teletype(u8 character) {
    console_ += char(character);
    if (console_sink_) console_sink_(character);
    if (video_mode_ == video_mode_text) text_screen_.teletype(character);
}

// ---- time and events -----------------------------------------------------

Time Machine::wall_clock() const {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    return Time(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// The wall clock as the machine follows it: a lag past the lateness limit
// is forgiven, the start moved on by it.
Time Machine::followed_wall_clock() {
    Time wall = wall_clock();
    if (lateness_limit_ == 0 || wall <= now_ + lateness_limit_) return wall;
    start_ += std::chrono::nanoseconds(wall - now_);
    return now_;
}

void Machine::wait_for_wall_clock(Time when) {
    if (!wait_) {
        std::this_thread::sleep_until(start_ + std::chrono::nanoseconds(when));
        return;
    }
    Time wall = wall_clock();
    wait_(when > wall ? when - wall : 0);
}

EventId Machine::schedule(Time when, std::function<void()> action) {
    EventId id = next_event_++;
    events_.emplace(std::make_pair(when, id), std::move(action));
    event_times_.emplace(id, when);
    return id;
}

void Machine::cancel(EventId id) {
    auto it = event_times_.find(id);
    if (it == event_times_.end()) return;
    events_.erase(std::make_pair(it->second, id));
    event_times_.erase(it);
}

// Fires, in order, every event due by `until`, each with the clock at its
// own time (the clock never runs back), delivering its interrupts.
void Machine::fire_due(Time until) {
    while (!events_.empty() && events_.begin()->first.first <= until) {
        auto node = events_.extract(events_.begin());
        event_times_.erase(node.key().second);
        now_ = std::max(now_, node.key().first);
        node.mapped()();
        deliver_interrupts();
    }
}

void Machine::advance_to(Time when) {
    for (;;) {
        Time next = when;
        if (!events_.empty()) next = std::min(next, events_.begin()->first.first);
        if (config_.real_time && next > now_) wait_for_wall_clock(next);
        if (next > now_) now_ = next;
        fire_due(next);
        if (next >= when) break;
    }
}

void Machine::event_point() {
    if (watching_screen_) note_screen_change();
    Time target = now_ + access_cost;
    if (config_.real_time) target = std::max(target, followed_wall_clock());
    fire_due(target);
    now_ = std::max(now_, target);
}

void Machine::hold_clock() {
    if (held_) return;
    held_ = true;
    held_since_ = std::chrono::steady_clock::now();
}

void Machine::release_clock() {
    if (!held_) return;
    held_ = false;
    start_ += std::chrono::steady_clock::now() - held_since_;
}

void Machine::switch_to_real_time() {
    config_.real_time = true;
    start_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(now_);
}

void Machine::schedule_timer_tick(u64 k) {
    schedule(timer_tick_time(k), [this, k] {
        raise_irq(timer_irq);
        schedule_timer_tick(k + 1);
    });
}

// ---- ports -------------------------------------------------------------------

void Machine::map_ports(u16 first, u16 last, PortDevice& device) {
    for (u32 p = first; p <= last; ++p) ports_[p] = &device;
}

PortDevice& Machine::adopt(std::unique_ptr<PortDevice> device) {
    adopted_.push_back(std::move(device));
    return *adopted_.back();
}

u8 Machine::device_in8(u16 port) { return ports_[port] ? ports_[port]->read(port) : 0xFF; }

void Machine::device_out8(u16 port, u8 value) {
    if (ports_[port]) ports_[port]->write(port, value);
}

void Machine::trace(const char* direction, u16 port, u8 value) {
    if (port_trace_ == nullptr) return;
    std::fprintf(port_trace_, "%llu %s %04X %02X\n", (unsigned long long)(now_ / microsecond),
                 direction, port, value);
}

// A poll of input status 1 that would see the same retrace state as the
// poll just before it jumps (or sleeps) to the next edge first: a retrace
// wait then costs a few reads, and a recording stays exactly repeatable.
void Machine::skip_retrace_spin() {
    if (status_poll_ && Vga::retrace_active(now_) == status_poll_retrace_)
        advance_to(Vga::next_retrace_edge(now_));
}

u8 Machine::in8(u16 port) {
    event_point();
    if (port == vga::input_status_1) skip_retrace_spin();
    if (port == keyboard_controller::data) keyboard_.before_program_read();
    u8 value = device_in8(port);
    trace("in", port, value);
    status_poll_ = port == vga::input_status_1;
    status_poll_retrace_ = (value & vertical_retrace_bit) != 0;
    deliver_interrupts();
    return value;
}

void Machine::out8(u16 port, u8 value) {
    event_point();
    device_out8(port, value);
    trace("out", port, value);
    status_poll_ = false;
    deliver_interrupts();
}

// ---- interrupts ------------------------------------------------------------------

void Machine::raise_irq(int line) { pic_.raise(line); }
void Machine::lower_irq(int line) { pic_.lower(line); }

void Machine::set_interrupt_flag(bool enabled) {
    if (!enabled) {
        interrupt_flag_ = false;
        return;
    }
    event_point();
    interrupt_flag_ = true;
    deliver_interrupts();
}

void Machine::deliver_interrupts() {
    if (!interrupt_flag_ || in_interrupt_) return;
    while (pic_.pending()) {
        int vector_number = pic_.acknowledge();
        in_interrupt_ = true;
        struct Leave {
            bool& in;
            ~Leave() { in = false; }
        } leave{in_interrupt_};
        dispatch(u8(vector_number));
    }
}

// Runs what the vector points at: a program handler made by
// interrupt_entry, or one of the BIOS's routines. Anything else would send
// a real PC into the weeds; the run stops with a report.
void Machine::dispatch(u8 vector_number) {
    pc::FarAddress target = vector(vector_number);
    u32 entry = u32(target.offset - layout::interrupt_entry_offset);
    if (target.segment == layout::psp && target.offset >= layout::interrupt_entry_offset &&
        entry % 16 == 0 && entry / 16 < entries_.size() && entries_[entry / 16] != nullptr) {
        HandlerFrame frame(interrupt_flag_);
        entries_[entry / 16]();
        return;
    }
    u32 routine = u32(target.offset - layout::bios_entry_offset);
    if (target.segment == layout::bios_segment && target.offset >= layout::bios_entry_offset &&
        routine % 4 == 0 && routine / 4 < 256) {
        HandlerFrame frame(interrupt_flag_);
        run_bios_interrupt(u8(routine / 4));
        return;
    }
    std::fprintf(stderr, "software PC: interrupt %02Xh vector %04X:%04X points to no handler\n",
                 vector_number, target.segment, target.offset);
    std::abort();
}

// The BIOS's own interrupt routines. Line 2 of the bus arrives on the
// slave's line 9, whose routine passes it on as interrupt 0Ah.
void Machine::run_bios_interrupt(u8 number) {
    u8 master = pic_.master.vector_base(), slave = pic_.slave.vector_base();
    if (number == timer_vector) {
        u32 ticks = u32(read16(tick_count_address) | u32(read16(tick_count_address + 2)) << 16) + 1;
        if (ticks >= ticks_per_day) ticks = 0, write8(midnight_flag_address, 1);
        write16(tick_count_address, u16(ticks));
        write16(tick_count_address + 2, u16(ticks >> 16));
    } else if (number == keyboard_vector) {
        bios_keyboard::take_scancode(memory_.data(), device_in8(keyboard_controller::data));
    } else if (number == slave_irq9_vector) {
        device_out8(pic::slave_command, pic::end_of_interrupt);
        dispatch(bus_irq2_vector);
        return;
    }
    if (number >= slave && number < slave + 8) device_out8(pic::slave_command, pic::end_of_interrupt);
    if ((number >= master && number < master + 8) || (number >= slave && number < slave + 8))
        device_out8(pic::master_command, pic::end_of_interrupt);
}

pc::FarAddress Machine::interrupt_entry(pc::InterruptHandler handler) {
    for (size_t k = 0; k < entries_.size(); ++k) {
        if (entries_[k] != nullptr && entries_[k] != handler) continue;
        entries_[k] = handler;
        return pc::FarAddress{u16(layout::interrupt_entry_offset + 16 * k), layout::psp};
    }
    std::fprintf(stderr, "software PC: more than %d interrupt entries asked for\n",
                 pc::max_interrupt_entries);
    std::abort();
}

pc::FarAddress Machine::vector(u8 number) const {
    return pc::FarAddress{read16(4u * number), read16(4u * number + 2)};
}

void Machine::set_vector(u8 number, pc::FarAddress address) {
    write16(4u * number, address.offset);
    write16(4u * number + 2, address.segment);
}

// ---- keyboard ----------------------------------------------------------------------

void Machine::key(u8 scancode) {
    keyboard_.deliver(scancode);
    raise_irq(keyboard_irq);
}

bool Machine::bios_key_waiting() { return bios_keyboard::key_waiting(memory_.data()); }
u16 Machine::bios_read_key() { return bios_keyboard::read_key(memory_.data()); }

}  // namespace machine
