#include "host/common/show.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "frame/program.h"
#include "pc/ports.h"

namespace host {

namespace {

// The run cannot start without a disk: one line, and exit status 1.
std::unique_ptr<PrivateDirectory> make_private_directory() {
    try {
        return std::make_unique<PrivateDirectory>();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, e.what());
        std::exit(1);
    }
}

unsigned kb_of_paragraphs(unsigned paragraphs) { return (paragraphs * 16 + 1023) / 1024; }

// Whether the show starts, its music too, on a PC of `memory_kb`: the
// program run up to its first frame on a PC of its own.
bool starts_with(const ShowOptions& options, const std::string& dos_directory, unsigned memory_kb) {
    machine::MachineConfig config;
    config.working_directory = dos_directory;
    config.memory_kb = memory_kb;
    machine::Machine m(config);
    if (!options.asset_block.empty()) m.set_asset_block(options.asset_block);
    machine::install_card(m, options.card);
    m.set_console_sink([](u8) {});
    // The frame loop's first keyboard read: the frame buffers are there.
    bool frame_loop = false;
    m.keyboard().set_read_hook([&](unsigned) {
        frame_loop = true;
        m.key(keyboard_controller::esc_make_code);
    });
    m.run(program_main, options.command_tail);
    return frame_loop && !why_start_up_stopped().music_short;
}

// The least memory with which the show starts when the music's blocks,
// which come first, left too little for the frame buffers: what the music
// takes depends on the tune, so the show is started to find out.
unsigned memory_for_the_music(const ShowOptions& options, const std::string& dos_directory) {
    unsigned low = options.memory_kb + 1, high = machine::layout::max_memory_kb;
    while (low < high) {
        const unsigned middle = (low + high) / 2;
        if (starts_with(options, dos_directory, middle)) high = middle;
        else low = middle + 1;
    }
    return low;
}

// The program's own messages about memory are in Russian; this says in
// English what happened and what to do. A run short of memory always stops
// at the frame buffers (frame/program.h). Empty when nothing was short.
std::string memory_advice(machine::Machine& m, const ShowOptions& options, const std::string& dos_directory) {
    if (!m.program_fits())
        return "the PC's " + std::to_string(options.memory_kb) +
               " KB of memory cannot even hold the program with its tune, so it did not start: give --memory " +
               std::to_string(kb_of_paragraphs(machine::layout::psp + m.loaded_paragraphs())) +
               " or more (more still for the show)";
    const StartUpStop stop = why_start_up_stopped();
    if (stop.frame_buffers_refused == 0) return "";
    const machine::MemoryRefusal refusal = m.dos_memory().last_refusal();
    // Each buffer after the refused one needs its arena header besides.
    const unsigned wanted = stop.frame_buffers_refused * unsigned(stop.frame_buffer_paragraphs) +
                            (stop.frame_buffers_refused - 1u) * machine::arena_header_paragraphs;
    const unsigned needed_kb = stop.music_short ? memory_for_the_music(options, dos_directory)
                                                : options.memory_kb + kb_of_paragraphs(wanted - refusal.largest_free);
    return "the PC's " + std::to_string(options.memory_kb) +
           " KB of memory are too few for the show's two 64000-byte frame buffers, so it did not start: give "
           "--memory " + std::to_string(needed_kb) + " or more" + (stop.music_short ? " (with its music)" : "");
}

}  // namespace

Show::Show(const ShowOptions& options) : options_(options) {
    if (options.dos_directory.empty()) private_directory_ = make_private_directory();
    dos_directory_ = private_directory_ ? private_directory_->path() : options.dos_directory;
    machine::MachineConfig config;
    config.working_directory = dos_directory_;
    config.memory_kb = options.memory_kb;
    config.real_time = options.real_time;
    machine_ = std::make_unique<machine::Machine>(config);
    if (!options.asset_block.empty()) machine_->set_asset_block(options.asset_block);
    devices_ = machine::install_card(*machine_, options.card);
    machine_->set_port_trace(options.port_trace);
    machine_->set_console_sink([this](u8 byte) {
        // A mode set clears the PC's screen; the terminal gets a fresh line.
        // A CR on the top row puts the cursor at the top left by itself.
        const machine::TextScreen& screen = machine_->text_screen();
        if (console_.line_open() && !console_.carriage_return_waiting() && screen.cursor_row() == 0 &&
            screen.cursor_column() == 0)
            std::fputc('\n', options_.console);
        const std::string text = console_.add(byte);
        std::fwrite(text.data(), 1, text.size(), options_.console);
        if (byte == '\n') std::fflush(options_.console);
    });
}

int Show::run() {
    set_random_seed(options_.seed);
    int code = machine_->run(program_main, options_.command_tail);
    std::fputs(console_.end_line().c_str(), options_.console);
    std::fflush(options_.console);
    const std::string advice = memory_advice(*machine_, options_, dos_directory_);
    started_ = advice.empty();
    if (!started_) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, advice.c_str());
    return code;
}

}  // namespace host
