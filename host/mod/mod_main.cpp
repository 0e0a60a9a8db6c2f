// vumintro-mod: renders a MOD file through the player on the software PC,
// exactly as the sound interrupt drives it, to raw output bytes or a WAV.
//
// Without --raw or --wav it plays the module in real time through the card
// model and SDL audio, as the intro does: the card's own interrupt drives
// the player.
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/console_text.h"
#include "host/common/module_check.h"
#include "host/common/options.h"
#include "host/common/output_file.h"
#include "host/common/speaker.h"
#include "host/common/stop_signals.h"
#include "host/common/wav_writer.h"
#include "host/mod/terminal_keys.h"
#include "machine/cards.h"
#include "machine/machine.h"
#include "pc/sound_output.h"
#include "player/channels.h"
#include "player/interrupt_work.h"
#include "player/mixer.h"
#include "player/module.h"
#include "player/player.h"
#include "sound/sound.h"

namespace {

struct Mode {
    uint32_t output_rate;  // what the mixer computes for
    bool stereo;
    uint16_t half;         // bytes of one DMA half
    uint32_t card_rate;    // bytes a second the card plays
};
// The card's three output modes, 1 to 3.
const Mode modes[] = {{22222, false, 444, 22222}, {45454, false, 908, 45454}, {44100, true, 880, 45454}};

struct Job {
    std::string file;
    int mode = 3;
    long ticks = -1;
    double seconds = -1;
    std::string raw, wav;
    bool play = false;
    bool play_asked = false;  // --play given, not only implied
    // Where the bytes go, and how the run on the machine went.
    std::string dos_name;
    host::OutputFile raw_out;
    host::WavWriter wav_out;
    bool progress = false;
    std::string failure;       // the module or the machine
    unsigned free_for_module = 0;  // paragraphs free when the module was loaded
    std::string output_error;  // an output that could not be written
};
Job job;

constexpr unsigned max_ticks = 50 * 86400;  // a day of playing
constexpr double max_seconds = 86400;
// The longest rendering, at the most bytes a second, still fits in a WAV.
static_assert(uint64_t(max_seconds * 45454 / 880 + 1) * 908 < host::max_wav_data_bytes);
static_assert(uint64_t(max_ticks) * 908 < host::max_wav_data_bytes);
constexpr char standard_output[] = "-";

host::CommandLine command_line() {
    return {
        "vumintro-mod",
        "FILE [OPTIONS]",
        "Plays a MOD file through the intro's own player on the software PC, or renders the\n"
        "bytes the card would play to a raw file or a WAV, exactly as the sound interrupt\n"
        "drives the player. With neither --raw nor --wav it plays the module (--play).",
        {
            {"--mode", "M", "the card's output mode: 1 mono 22222 Hz, 2 mono 45454 Hz, 3 stereo (default 3)",
             [](const std::string& v) { job.mode = int(host::whole_number("--mode", v, 1, 3)); }},
            {"--ticks", "N", "render or play N ticks (one tick is one DMA half, about 1/50 s)",
             [](const std::string& v) { job.ticks = long(host::whole_number("--ticks", v, 1, max_ticks)); }},
            {"--seconds", "S", "render or play for S seconds, rounded up to whole ticks",
             [](const std::string& v) { job.seconds = host::decimal_number("--seconds", v, 0.01, max_seconds); }},
            host::text_option("--raw", "OUT", "write the card's bytes as they are (- for standard output)", job.raw),
            host::text_option("--wav", "OUT", "write the card's bytes as an 8-bit WAV (- for standard output)",
                              job.wav),
            host::switch_option("--play", "play through the sound device, for the length given or until q, Esc or Ctrl-C",
                                job.play),
        },
        {"vumintro-mod assets/vum.mod", "vumintro-mod assets/vum.mod --seconds 30 --wav out/tune.wav"},
    };
}

void parse(int argc, char** argv) {
    const host::CommandLine line = command_line();
    const std::vector<std::string> files = host::parse_command_line(line, argc, argv);
    if (files.empty()) host::command_line_error(line, "no module file");
    if (files.size() > 1) host::command_line_error(line, "more than one module file: '" + files[1] + "'");
    job.file = files[0];
    if (job.ticks >= 0 && job.seconds >= 0) host::command_line_error(line, "give only one of --ticks and --seconds");
    if (job.play && (!job.raw.empty() || !job.wav.empty())) host::command_line_error(line, "--play writes no files");
    if (!job.raw.empty() && job.raw == job.wav)
        host::command_line_error(line, job.raw == standard_output ? "only one output can be standard output"
                                                                  : "--raw and --wav name one file");
    const bool render = !job.raw.empty() || !job.wav.empty();
    if (render && job.ticks < 0 && job.seconds < 0)
        host::command_line_error(line, "a rendering needs a length: give --ticks N or --seconds S");
    job.play_asked = job.play;
    job.play = !render;
}

const Mode& mode() { return modes[job.mode - 1]; }

long tick_count() {
    if (job.ticks >= 0) return job.ticks;
    return long(std::ceil(job.seconds * mode().card_rate / mode().half));
}

// Loads the module, noting the memory it may have.
void load(machine::Machine& m) {
    job.free_for_module = m.dos_memory().largest_free();
    load_module(job.dos_name.c_str());
}

// Why the module is refused; for one too big, how much it needs.
std::string refusal() {
    if (module_status != ModuleStatus::no_memory) return host::module_refusal(module_status);
    std::ifstream file(job.file, std::ios::binary);
    std::vector<uint8_t> slots(host::sample_slots_bytes);
    file.read(reinterpret_cast<char*>(slots.data()), std::streamsize(slots.size()));
    return host::too_big_for_the_pc(host::module_paragraphs(slots), job.free_for_module);
}

void print_module() {
    std::string title;
    for (uint8_t c : module_header.title) {
        if (c == 0) break;
        title += (c >= 32 && c < 127) ? char(c) : '?';
    }
    // Standard output may carry the sound; then the facts go with the messages.
    std::FILE* out = job.raw == standard_output || job.wav == standard_output ? stderr : stdout;
    std::fprintf(out, "title: %s\nchannels: %d\nsong length: %d\npatterns: %d\n", title.c_str(), channel_count,
                 module_header.song_length, pattern_count);
    if (module_status == ModuleStatus::truncated)
        std::fprintf(stderr, "vumintro-mod: the sample data ends early; samples are cut short\n");
    std::fflush(out);
}

void show_progress(long done, long total) {
    if (!job.progress || (done % 25 != 0 && done != total)) return;
    double t = double(done) * mode().half / mode().card_rate;
    std::fprintf(stderr, "\rorder %3d  row %2d  %7.2f s", order_pos, row, t);
    if (done == total) std::fputc('\n', stderr);
}

// Sound start as far as the mixer sees it: the record, the DMA buffer and
// the mixer's buffers, every voice silent.
bool start_output() {
    sound_output = SoundOutput{};
    sound_output.output_mode = uint8_t(job.mode);
    sound_output.output_rate = mode().output_rate;
    sound_output.stereo = mode().stereo ? 1 : 0;
    sound_output.dma_buffer_length = uint16_t(2 * mode().half);
    Block dma = block_allocate(uint16_t(mode().half / 8 + 1));
    if (dma == 0) return false;
    sound_output.dma_buffer = pc::FarAddress{0, dma};
    clear_voices();
    return alloc_mixer_buffers();
}

// Writes the half just refilled to the outputs; false once one fails.
bool write_half() {
    const uint8_t* memory = machine::current().memory();
    uint32_t start = (uint32_t(sound_output.dma_buffer.segment) << 4) + sound_output.dma_buffer.offset +
                     (sound_output.current_half != 0 ? mode().half : 0);
    return (!job.raw_out.is_open() || job.raw_out.write(memory + start, mode().half, job.output_error)) &&
           (job.wav.empty() || job.wav_out.write(memory + start, mode().half, job.output_error));
}

// The program run on the machine: load, then one interrupt's work per tick.
void render_program() {
    if (!start_output()) {
        job.failure = "not enough memory for the sound buffers";
        return;
    }
    init_player();
    load(machine::current());
    if (!module_playable(module_status)) {
        job.failure = refusal();
        return;
    }
    print_module();
    playing = 1;
    long total = tick_count();
    for (long i = 1; i <= total && !host::StopSignals::requested(); ++i) {
        sound_output.current_half ^= 1;
        refill_half_and_tick();
        if (!write_half()) break;
        show_progress(i, total);
    }
    free_module();
}

host::mod::TerminalKeys* keys = nullptr;  // while playing

// The intro's own way to play: find the card, start it, load the module and
// let the card's interrupt run the player until the time is up, q or Esc,
// or Ctrl-C.
void play_program() {
    machine::Machine& m = machine::current();
    if (!detect_card() || !sound_init()) {
        job.failure = "the card model did not start";
        return;
    }
    init_player();
    load(m);
    if (!module_playable(module_status)) {
        sound_stop();
        job.failure = refusal();
        return;
    }
    print_module();
    playing = 1;
    const machine::Time start = m.now();
    const long total = job.ticks >= 0 || job.seconds >= 0 ? tick_count() : -1;
    const machine::Time tick = machine::second * mode().half / mode().card_rate;
    for (long done = 0; !host::StopSignals::requested() && (total < 0 || done < total); ++done) {
        m.advance_to(start + machine::Time(done + 1) * tick);  // sleeps; the card's interrupts run
        show_progress(done + 1, total < 0 ? done + 2 : total);
        if (keys->quit_typed()) {
            if (job.progress) std::fputc('\n', stderr);
            break;
        }
    }
    sound_stop();
    free_module();
}

machine::CardType card_for_mode(int mode) {
    return mode == 1 ? machine::CardType::sb1 : mode == 2 ? machine::CardType::sb2 : machine::CardType::sb16;
}

// The software PC for the module file: its directory is the working
// directory, the program opens it by its bare name, and what the program
// prints goes to standard error. A link the user names is followed here,
// on the user's word; the PC's DOS files never follow one themselves.
machine::MachineConfig machine_for_module(bool real_time) {
    std::error_code missing;  // then the PC reports the file as not found
    std::filesystem::path path = std::filesystem::canonical(job.file, missing);
    if (missing) path = job.file;
    machine::MachineConfig config;
    config.working_directory = path.has_parent_path() ? path.parent_path().string() : ".";
    config.real_time = real_time;
    job.dos_name = path.filename().string();
    return config;
}

host::ConsoleText console;

void print_console_to_stderr(machine::Machine& m) {
    m.set_console_sink([](u8 byte) { std::fputs(console.add(byte).c_str(), stderr); });
}

// One line of this program's own on standard error, after the line the
// program inside may have left open.
void report(const std::string& message) {
    std::fputs(console.end_line().c_str(), stderr);
    std::fprintf(stderr, "vumintro-mod: %s\n", message.c_str());
}

// Whether SDL can open a device for the mode's sound; `error` says why not.
bool sound_device_ready(std::string& error) {
    SDL_AudioSpec want{}, have{};
    want.channels = mode().stereo ? 2 : 1;
    want.freq = int(mode().card_rate / want.channels);
    want.format = AUDIO_U8;
    want.samples = 256;
    want.callback = [](void*, Uint8* out, int n) { std::memset(out, 0x80, size_t(n)); };
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) error = SDL_GetError();
    else SDL_CloseAudioDevice(device);
    return device != 0;
}

int play() {
    std::string error;
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || !sound_device_ready(error)) {
        if (error.empty()) error = SDL_GetError();
        report("no sound device to play on (" + error + ")" +
               (job.play_asked ? "" : "; to render to a file instead, add --wav OUT or --raw OUT with --seconds S"));
        SDL_Quit();
        return job.play_asked ? 1 : 2;
    }
    machine::Machine pc_machine(machine_for_module(true));
    machine::CardConfig card;
    card.type = card_for_mode(job.mode);
    machine::SoundDevices devices = machine::install_card(pc_machine, card);
    int code = 0;
    {
        host::Speaker speaker(devices.card);
        host::mod::TerminalKeys terminal_keys;
        keys = &terminal_keys;
        print_console_to_stderr(pc_machine);
        pc_machine.run(play_program, "");
        keys = nullptr;
        speaker.finish();
        std::fputs(console.end_line().c_str(), stderr);
        if (!job.failure.empty()) {
            report(job.file + ": " + job.failure);
            code = 1;
        } else if (speaker.underruns() != 0) {
            report("the sound ran dry " + std::to_string(speaker.underruns()) + " times");
        }
    }
    SDL_Quit();
    if (host::StopSignals::requested()) host::StopSignals::end_by_signal();
    return code;
}

// Opens the outputs before the run: the bytes of a rendering are known in
// advance, so the WAV's header is right from the start, even on a pipe.
bool open_outputs(std::string& error) {
    const uint16_t channels = mode().stereo ? 2 : 1;
    const host::WavFormat format{mode().card_rate / channels, channels};
    const uint64_t bytes = uint64_t(tick_count()) * mode().half;
    return (job.raw.empty() || job.raw_out.open(job.raw, error)) &&
           (job.wav.empty() || job.wav_out.open(job.wav, format, bytes, false, error));
}

bool finish_outputs(std::string& error) {
    const uint16_t channels = mode().stereo ? 2 : 1;
    return (job.raw.empty() || job.raw_out.commit(error)) &&
           (job.wav.empty() || job.wav_out.finish({mode().card_rate / channels, channels}, error));
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    job.progress = isatty(STDERR_FILENO) != 0;
    host::StopSignals stop;
    if (job.play) return play();
    std::string error;
    if (!open_outputs(error)) {
        report(error);
        return 2;
    }
    machine::Machine pc_machine(machine_for_module(false));
    print_console_to_stderr(pc_machine);
    pc_machine.run(render_program, "");
    if (stop.requested()) {
        job.raw_out.discard();
        job.wav_out.discard();
        report(std::string("stopped by ") + stop.signal_name() + "; nothing was written");
        host::StopSignals::end_by_signal();
    }
    if (!job.failure.empty()) error = job.file + ": " + job.failure;
    else if (!job.output_error.empty()) error = job.output_error + "; the rendering was stopped, nothing was written";
    else if (finish_outputs(error)) return 0;
    job.raw_out.discard();
    job.wav_out.discard();
    report(error);
    return 1;
}
