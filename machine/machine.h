// The software PC: 1 MB of memory with DOS's memory chain, a program
// segment prefix and the interrupt vector table in it, DOS files on host
// files, a clock with an event queue, a port bus, the 8259 pair, the VGA,
// the keyboard controller and the BIOS services the program calls.
//
// It is a discrete-event model run by one thread, the program's. Every port
// access and every service call is an event point: the clock advances by
// access_cost, every event that has come due fires in time order, the
// access itself happens, and then pending interrupts are delivered (a
// handler runs right there, to completion, never nested).
//
// The pc:: seam (pc/pc.h, pc/far.h) talks to the current machine; a new
// machine becomes current when it is made.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos_files.h"
#include "machine/dos_memory.h"
#include "machine/keyboard.h"
#include "machine/pic8259.h"
#include "machine/port_device.h"
#include "machine/text_screen.h"
#include "machine/vga.h"
#include "pc/pc.h"

namespace machine {

using u64 = std::uint64_t;
// Machine time in nanoseconds since the machine was made.
using Time = u64;
using EventId = u64;

constexpr Time microsecond = 1000;
constexpr Time millisecond = 1000 * microsecond;
constexpr Time second = 1000 * millisecond;
// What one port access or one service call costs on the clock.
constexpr Time access_cost = microsecond;

struct MachineConfig {
    unsigned memory_kb = 640;  // conventional memory, 69..640
    bool real_time = false;    // wall clock (window) or virtual clock (recorder, tests)
    std::string working_directory = ".";
    // Whether the program takes its look-up paths, as on a 386 (pc/far.h).
    // The host multiplies faster than it looks up, so a run leaves them
    // off; the tests of those paths switch them on.
    bool look_ups_beat_multiplies = false;
    // Whether the player's hot loops run over its blocks as plain memory
    // (pc/far.h): a run takes them; the tests of the window forms switch
    // them off. A machine standing in for a 386 takes the 386's forms.
    bool wide_loops = true;
};

// Thrown by pc::dos_exit and caught by Machine::run: int 21h 4Ch ends the
// program from any depth of calls.
struct ProgramExit {
    u8 return_code;
};

// Fixed places in the machine's memory.
namespace layout {
constexpr u32 memory_size = 0x100000;
constexpr u32 guard_size = 0x10010;  // FFFF:FFFF plus a 4-byte access stays inside
constexpr u16 vector_segment = 0x0000;
constexpr u32 vector_table_bytes = 1024;
constexpr u16 first_mcb = 0x0080;  // DOS's own block runs up to the program's
constexpr u16 program_mcb = 0x0100;
constexpr u16 psp = program_mcb + 1;
constexpr u16 program_paragraphs = 0x1000;  // the program's 64 KB segment
constexpr u16 video_segment = 0xA000;
constexpr u16 bios_segment = 0xF000;
constexpr u16 bios_entry_offset = 0xE000;  // vector n's BIOS routine at F000:E000+4n
constexpr u16 interrupt_entry_offset = 0xFF00;  // entry slot k at PSP:FF00+16k
constexpr u16 command_tail_length = 0x80;
constexpr u16 command_tail = 0x81;
constexpr unsigned max_command_tail = 126;  // bytes before the closing CR
constexpr unsigned min_memory_kb = 69;      // the program's block and one paragraph
constexpr unsigned max_memory_kb = 640;
}  // namespace layout

class Machine {
public:
    // A machine as DOS leaves it for a program: memory prepared as run()
    // does, with an empty command tail; it becomes the current machine.
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Makes this machine the one the pc:: seam talks to.
    void make_current();

    // Loads a program as DOS does: a fresh vector table, BIOS data, memory
    // chain and text screen, the PSP with `command_tail` (exactly the text
    // that followed the program's name, e.g. " foo"; cut to 126 bytes, CR
    // added); then calls `entry` and returns the program's return code: the
    // one given to int 21h 4Ch, or 0 when `entry` returns. Open files are
    // closed after. Devices, the clock and the 8259's state carry on. A
    // program that does not fit the memory gets DOS's message on the
    // console and return code 1 instead.
    int run(void (*entry)(), std::string_view command_tail);

    // ---- memory -------------------------------------------------------
    // The whole 1 MB (and the guard after it, which nothing maps).
    u8* memory() { return memory_.data(); }
    const u8* memory() const { return memory_.data(); }
    u8 read8(u32 address) const { return memory_[address & (layout::memory_size - 1)]; }
    void write8(u32 address, u8 value) { memory_[address & (layout::memory_size - 1)] = value; }
    u16 read16(u32 address) const { return u16(read8(address) | read8(address + 1) << 8); }
    void write16(u32 address, u16 value);
    // Bytes the program may reach through a far window on `segment`.
    u32 far_reach(u16 segment) const;
    DosMemory& dos_memory() { return dos_memory_; }
    DosFiles& files() { return files_; }
    // The asset block (pc/asset_block.h) the program reads through
    // pc::asset_block: the built-in assets' until another is set. A far
    // module, the rest of `block` after the block itself, is loaded with
    // the program as DOS loads an .EXE's: its block then reaches past the
    // 64 KB segment up to the module's end.
    const u8* asset_block() const { return asset_block_.data(); }
    void set_asset_block(std::vector<u8> block) { asset_block_ = std::move(block); }
    // Paragraphs of the program's block as DOS loads it, with the far module.
    u32 loaded_paragraphs() const;
    // Whether the program with its far module fits the memory; run() does
    // not start a program that does not, as DOS does not.
    bool program_fits() const;
    const MachineConfig& config() const { return config_; }
    // Top of conventional memory, in paragraphs (memory_kb * 64).
    u16 memory_top() const { return memory_top_; }

    // ---- console ------------------------------------------------------
    // Every teletype byte, raw (CP866), in order.
    const std::string& console() const { return console_; }
    // Also hands each teletype byte to `sink` (the host decodes CP866).
    void set_console_sink(std::function<void(u8)> sink) { console_sink_ = std::move(sink); }
    const TextScreen& text_screen() const { return text_screen_; }
    // BIOS video service 00h and 0Eh.
    void set_video_mode(u8 mode);
    void teletype(u8 character);
    u8 video_mode() const { return video_mode_; }

    // ---- time and events -----------------------------------------------
    Time now() const { return now_; }
    // Runs `action` at `when` (at once at the next event point if that has
    // passed). Events fire in time order, equal times in scheduling order.
    EventId schedule(Time when, std::function<void()> action);
    // Forgets an event that has not fired; unknown ids are ignored.
    void cancel(EventId id);
    // Moves the clock to `when` (virtual) or sleeps until then (real time),
    // firing the events on the way and delivering their interrupts.
    void advance_to(Time when);
    // How a real-time run waits `duration` for the wall clock (0 when it is
    // already late). Unset, the thread sleeps; a web page instead hands its
    // thread back to the browser for that long.
    void set_wait(std::function<void(Time duration)> wait) { wait_ = std::move(wait); }
    // Real time: once the wall clock has run more than `limit` ahead of the
    // machine (a web page whose timers the browser held back), the machine
    // goes on from where it is instead of racing through the lost time, as
    // if its clock had been held meanwhile. 0, the default: it always
    // catches up.
    void set_lateness_limit(Time limit) { lateness_limit_ = limit; }
    // The event point of a port access or a service call: the clock moves
    // on by access_cost and due events fire.
    void event_point();
    // Real time: the wall time between hold_clock() and release_clock()
    // does not count, so the machine carries on where it stopped (a paused
    // window). Call them only while no program code runs.
    void hold_clock();
    void release_clock();
    // A virtual-clock run goes on on the wall clock from its present time
    // (a web page that ran ahead to a frame as fast as it could shows the
    // rest in real time).
    void switch_to_real_time();

    // ---- ports ----------------------------------------------------------
    // Routes ports first..last to `device` (which must outlive the machine
    // or be handed to adopt()).
    void map_ports(u16 first, u16 last, PortDevice& device);
    // Keeps `device` alive as long as the machine; returns it.
    PortDevice& adopt(std::unique_ptr<PortDevice> device);
    // A program's port access: an event point, the access, the trace line,
    // then interrupt delivery. Unmapped ports read FFh.
    u8 in8(u16 port);
    void out8(u16 port, u8 value);
    // A device's own access (the BIOS's handlers, the models): no clock, no trace.
    u8 device_in8(u16 port);
    void device_out8(u16 port, u8 value);
    // One line per program port access: "<µs> <in|out> <port> <value>".
    void set_port_trace(std::FILE* file) { port_trace_ = file; }

    // ---- interrupts -------------------------------------------------------
    // An edge on interrupt line 0..15 (line 2 is the bus's IRQ 2, which an AT
    // routes to the slave's line 9).
    void raise_irq(int line);
    void lower_irq(int line);
    void set_interrupt_flag(bool enabled);
    bool interrupt_flag() const { return interrupt_flag_; }
    PicPair& pic() { return pic_; }
    // Delivers pending, unmasked requests while the interrupt flag is set.
    void deliver_interrupts();
    // The far address that runs `handler` from a vector (same handler, same
    // address); aborts when more than pc::max_interrupt_entries are asked for.
    pc::FarAddress interrupt_entry(pc::InterruptHandler handler);
    pc::FarAddress vector(u8 number) const;
    void set_vector(u8 number, pc::FarAddress address);

    // ---- VGA and keyboard ------------------------------------------------
    Vga& vga() { return vga_; }
    const Vga& vga() const { return vga_; }
    // The 64000 bytes of the mode 13h screen.
    std::span<const u8> screen() const;
    KeyboardController& keyboard() { return keyboard_; }

    // ---- screen watch (tests) ----------------------------------------------
    // While on, every event point notes whether the mode 13h screen changed
    // since the one before. The program can tell that the retrace is on
    // only from input status 1: a change counts as inside the retrace when
    // the program's last port access read the retrace bit set and the
    // retrace still lasts. Work done between that read and the change (on a
    // real PC, time) would show as another access in between.
    struct ScreenChange {
        Time at;
        bool inside_retrace;
    };
    void watch_screen(bool on);
    const std::vector<ScreenChange>& screen_changes() const { return screen_changes_; }
    // Delivers a set-1 scan code to the keyboard controller (raises IRQ 1).
    void key(u8 scancode);
    // BIOS keyboard service 01h and 00h on the BIOS's key buffer.
    bool bios_key_waiting();
    u16 bios_read_key();

private:
    void prepare_memory();
    void load_far_module();
    void write_psp(std::string_view command_tail);
    void fire_due(Time until);
    void schedule_timer_tick(u64 k);
    void skip_retrace_spin();
    void dispatch(u8 vector_number);
    void run_bios_interrupt(u8 vector_number);
    void trace(const char* direction, u16 port, u8 value);
    Time wall_clock() const;
    Time followed_wall_clock();
    void wait_for_wall_clock(Time when);

    MachineConfig config_;
    std::vector<u8> memory_;
    u16 memory_top_;
    DosMemory dos_memory_;
    std::vector<u8> asset_block_;
    std::string console_;
    std::function<void(u8)> console_sink_;
    DosFiles files_;
    TextScreen text_screen_;
    u8 video_mode_ = 0x03;

    Time now_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::function<void(Time)> wait_;
    Time lateness_limit_ = 0;
    std::chrono::steady_clock::time_point held_since_;
    bool held_ = false;
    EventId next_event_ = 1;
    std::map<std::pair<Time, EventId>, std::function<void()>> events_;
    std::map<EventId, Time> event_times_;

    std::vector<PortDevice*> ports_;
    std::vector<std::unique_ptr<PortDevice>> adopted_;
    std::FILE* port_trace_ = nullptr;

    bool interrupt_flag_ = true;
    bool in_interrupt_ = false;
    std::array<pc::InterruptHandler, pc::max_interrupt_entries> entries_{};
    PicPair pic_;
    Vga vga_;
    KeyboardController keyboard_;
    bool status_poll_ = false;  // the last port access read input status 1
    bool status_poll_retrace_ = false;
    void note_screen_change();
    bool watching_screen_ = false;
    std::vector<u8> screen_seen_;
    std::vector<ScreenChange> screen_changes_;
};

// The machine the pc:: seam talks to; aborts when there is none.
Machine& current();

}  // namespace machine
