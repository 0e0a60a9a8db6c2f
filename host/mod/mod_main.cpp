// vumintro-mod: renders MOD files through the player on the software PC,
// exactly as the sound interrupt drives it, to raw output bytes or WAVs,
// for the song's length or a length given; tells what a module holds
// (--info).
//
// Without --raw, --wav or --stems it plays the modules in real time
// through the card model and SDL audio, as the intro does: the card's own
// interrupt drives the player.
#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/common/console_text.h"
#include "host/common/options.h"
#include "host/common/output_file.h"
#include "host/common/speaker.h"
#include "host/common/stop_signals.h"
#include "host/common/volume.h"
#include "host/common/wav_writer.h"
#include "host/mod/card_modes.h"
#include "host/mod/channel_list.h"
#include "host/mod/module_facts.h"
#include "host/mod/play_loop.h"
#include "host/mod/player_driver.h"
#include "host/mod/terminal_keys.h"
#include "machine/cards.h"
#include "machine/machine.h"
#include "player/interrupt_work.h"
#include "player/module.h"
#include "player/player.h"
#include "pc/sound_output.h"

namespace {

using host::mod::ChannelMask;
using host::mod::ModuleFacts;

// What the command line asks for.
struct Job {
    std::vector<std::string> files;
    int mode = 3;
    long ticks = -1;
    double seconds = -1;
    unsigned loops = 0;  // passes of the song; 0 when not given
    bool loop = false;   // play for ever
    std::string raw, wav, stems;
    bool play = false;
    bool play_asked = false;  // --play given, not only implied
    bool info = false;
    std::string mute, solo;
    ChannelMask muted = 0;
    int start_order = 0;
    bool progress = false;
};
Job job;

constexpr unsigned max_ticks = 50 * 86400;  // a day of playing
constexpr double max_seconds = 86400;
constexpr unsigned max_loops = 100;
// The longest rendering, at the most bytes a second, still fits in a WAV.
static_assert(uint64_t(max_seconds * 45454 / 880 + 1) * 908 < host::max_wav_data_bytes);
static_assert(uint64_t(max_ticks) * 908 < host::max_wav_data_bytes);
constexpr char standard_output[] = "-";
constexpr char name_field[] = "{name}";

host::CommandLine command_line() {
    return {
        "vumintro-mod",
        "FILE... [OPTIONS]",
        "Plays MOD files through the intro's own player on the software PC, or renders the\n"
        "bytes the card would play to raw files or WAVs, exactly as the sound interrupt\n"
        "drives the player. A rendering lasts one pass of the song unless told otherwise.\n"
        "With none of --raw, --wav, --stems and --info it plays the modules (--play).\n"
        "With several modules, an output's name holds {name}: the module file's name\n"
        "without its extension.",
        {
            {"--mode", "M", "the card's output mode: 1 mono 22222 Hz, 2 mono 45454 Hz, 3 stereo (default 3)",
             [](const std::string& v) { job.mode = int(host::whole_number("--mode", v, 1, 3)); }},
            {"--ticks", "N", "render or play N ticks (one tick is one DMA half, about 1/50 s)",
             [](const std::string& v) { job.ticks = long(host::whole_number("--ticks", v, 1, max_ticks)); }},
            {"--seconds", "S", "render or play for S seconds, rounded up to whole ticks",
             [](const std::string& v) { job.seconds = host::decimal_number("--seconds", v, 0.01, max_seconds); }},
            {"--loops", "N", "render or play N passes of the song (default 1)",
             [](const std::string& v) { job.loops = host::whole_number("--loops", v, 1, max_loops); }},
            host::switch_option("--loop", "play the song over and over, until q, Esc or Ctrl-C", job.loop),
            {"--start", "ORDER", "start at this order position (0 is the song's start)",
             [](const std::string& v) { job.start_order = int(host::whole_number("--start", v, 0, 127)); }},
            host::text_option("--mute", "LIST", "channels kept out of the mix, as 2,4 or 1-3", job.mute),
            host::text_option("--solo", "LIST", "only these channels in the mix", job.solo),
            host::text_option("--raw", "OUT", "write the card's bytes as they are (- for standard output)", job.raw),
            host::text_option("--wav", "OUT", "write the card's bytes as an 8-bit WAV (- for standard output)",
                              job.wav),
            host::text_option("--stems", "DIR",
                              "write DIR/NAME-N.wav for each channel N: the channel alone through the mixer",
                              job.stems),
            host::switch_option("--play", "play through the sound device, for the length given or until q, Esc or Ctrl-C",
                                job.play),
            host::switch_option("--info", "print what the module holds and how long it plays; nothing else",
                                job.info),
        },
        {"vumintro-mod assets/vum.mod", "vumintro-mod assets/vum.mod --wav out/tune.wav",
         "vumintro-mod assets/vum.mod --info", "vumintro-mod a.mod b.mod --wav 'out/{name}.wav'"},
    };
}

bool rendering() { return !job.raw.empty() || !job.wav.empty() || !job.stems.empty(); }

void check_outputs(const host::CommandLine& line) {
    if (!job.raw.empty() && job.raw == job.wav)
        host::command_line_error(line, job.raw == standard_output ? "only one output can be standard output"
                                                                  : "--raw and --wav name one file");
    if (job.files.size() < 2) return;
    std::set<std::string> names;
    for (const std::string& file : job.files)
        if (!names.insert(std::filesystem::path(file).stem().string()).second)
            host::command_line_error(line, "two modules named '" + std::filesystem::path(file).stem().string() +
                                               "': their outputs would meet");
    for (const std::string* out : {&job.raw, &job.wav})
        if (!out->empty() && out->find(name_field) == std::string::npos)
            host::command_line_error(line, "with several modules, give outputs a name with {name} in it, not '" +
                                               *out + "'");
}

void check_channels(const host::CommandLine& line) {
    std::string error;
    ChannelMask mute = 0, solo = 0;
    if (!job.mute.empty() && !host::mod::parse_channel_list(job.mute, mute, error))
        host::command_line_error(line, "--mute: " + error);
    if (!job.solo.empty() && !host::mod::parse_channel_list(job.solo, solo, error))
        host::command_line_error(line, "--solo: " + error);
    job.muted = ChannelMask(mute | (job.solo.empty() ? 0 : ~solo));
}

void parse(int argc, char** argv) {
    const host::CommandLine line = command_line();
    job.files = host::parse_command_line(line, argc, argv);
    if (job.files.empty()) host::command_line_error(line, "no module file");
    if (job.ticks >= 0 && job.seconds >= 0) host::command_line_error(line, "give only one of --ticks and --seconds");
    if (job.loops != 0 && (job.ticks >= 0 || job.seconds >= 0))
        host::command_line_error(line, "give only one of --loops and a length");
    if (job.loop && (job.loops != 0 || job.ticks >= 0 || job.seconds >= 0))
        host::command_line_error(line, "--loop plays for ever: give no length with it");
    if (job.info && (rendering() || job.play || job.loop))
        host::command_line_error(line, "--info only prints: it neither plays nor writes");
    if ((job.play || job.loop) && rendering()) host::command_line_error(line, "--play writes no files");
    check_outputs(line);
    check_channels(line);
    job.play_asked = job.play || job.loop;
    job.play = !rendering() && !job.info;
}

const host::mod::Mode& mode() { return host::mod::card_mode(job.mode); }

bool length_given() { return job.ticks >= 0 || job.seconds >= 0; }

long given_ticks() {
    if (job.ticks >= 0) return job.ticks;
    return long(std::ceil(job.seconds * mode().card_rate / mode().half));
}

std::string module_name(const std::string& file) { return std::filesystem::path(file).stem().string(); }

std::string output_name(const std::string& pattern, const std::string& file) {
    std::string name = pattern;
    for (size_t at = name.find(name_field); at != std::string::npos; at = name.find(name_field, at))
        name.replace(at, std::strlen(name_field), module_name(file));
    return name;
}

// Standard output may carry the sound; then the facts go with the messages.
std::FILE* facts_stream() { return job.raw == standard_output || job.wav == standard_output ? stderr : stdout; }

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

// The module's lines before it plays or renders, on a line of their own.
void print_header(const ModuleFacts& facts, long ticks) {
    std::fputs(console.end_line().c_str(), stderr);
    std::fflush(stderr);
    std::FILE* out = facts_stream();
    std::fputs(host::mod::header_lines(facts, job.mode, ticks).c_str(), out);
    if (facts.truncated) std::fprintf(stderr, "vumintro-mod: the sample data ends early; samples are cut short\n");
    std::fflush(out);
}

// Where playing starts; false when the order lies past the song's end.
bool song_start(const ModuleFacts& facts, host::mod::SongStart& start, std::string& failure) {
    return host::mod::song_start_at(facts, job.start_order, start, failure);
}

// ---- rendering ------------------------------------------------------------

// One rendering of one module to its outputs.
struct Render {
    std::string file, raw, wav;
    ChannelMask muted = 0;
    bool print_facts = true;
    std::string dos_name;
    host::OutputFile raw_out;
    host::WavWriter wav_out;
    long total = 0;
    std::string failure;       // the module or the machine
    std::string open_error;    // an output that could not be opened
    std::string output_error;  // an output that could not be written
};
Render* render = nullptr;

host::WavFormat wav_format() {
    const uint16_t channels = mode().stereo ? 2 : 1;
    return {mode().card_rate / channels, channels};
}

// Opens the outputs before the rendering: its bytes are known in advance,
// so the WAV's header is right from the start, even on a pipe.
bool open_outputs(Render& r) {
    const uint64_t bytes = uint64_t(r.total) * mode().half;
    return (r.raw.empty() || r.raw_out.open(r.raw, r.open_error)) &&
           (r.wav.empty() || r.wav_out.open(r.wav, wav_format(), bytes, false, r.open_error));
}

// Writes the half just refilled to the outputs; false once one fails.
bool write_half(Render& r) {
    const uint8_t* memory = machine::current().memory();
    uint32_t start = (uint32_t(sound_output.dma_buffer.segment) << 4) + sound_output.dma_buffer.offset +
                     (sound_output.current_half != 0 ? mode().half : 0);
    return (!r.raw_out.is_open() || r.raw_out.write(memory + start, mode().half, r.output_error)) &&
           (r.wav.empty() || r.wav_out.write(memory + start, mode().half, r.output_error));
}

void show_progress(long done, long total) {
    if (!job.progress || (done % 25 != 0 && done != total)) return;
    double t = host::mod::tick_seconds(mode(), done);
    std::fprintf(stderr, "\rorder %3d  row %2d  %7.2f s", order_pos, row, t);
    if (done == total) std::fputc('\n', stderr);
}

// The length of the rendering: the length given or the song's passes.
bool render_length(const ModuleFacts& facts, host::mod::SongStart start, Render& r) {
    if (length_given()) {
        r.total = given_ticks();
        return true;
    }
    r.total = host::mod::song_ticks(facts.song, start, facts.first.end, job.loops == 0 ? 1 : int(job.loops));
    if (r.total <= long(max_ticks)) return true;
    r.failure = "the song plays longer than a day; give --ticks N or --seconds S";
    return false;
}

// The program run on the machine: load, then one interrupt's work per tick.
void render_program() {
    Render& r = *render;
    if (!host::mod::start_output_without_card(job.mode)) {
        r.failure = "not enough memory for the sound buffers";
        return;
    }
    init_player();
    const unsigned free_for_module = machine::current().dos_memory().largest_free();
    load_module(r.dos_name.c_str());
    if (!module_playable(module_status)) {
        r.failure = host::mod::refusal_of_last_load(r.file, free_for_module);
        return;
    }
    const ModuleFacts facts = host::mod::loaded_module_facts(machine::current());
    host::mod::SongStart start;
    if (!song_start(facts, start, r.failure) || !render_length(facts, start, r) || !open_outputs(r)) return;
    if (r.print_facts) print_header(facts, host::mod::song_ticks(facts.song, start, facts.first.end, 1));
    host::mod::start_song_at(start);
    playing = 1;
    for (long i = 1; i <= r.total && !host::StopSignals::requested(); ++i) {
        sound_output.current_half ^= 1;
        refill_half_and_tick();
        host::mod::silence_muted_voices(r.muted);
        if (!write_half(r)) break;
        show_progress(i, r.total);
    }
    free_module();
}

void discard(Render& r) {
    r.raw_out.discard();
    r.wav_out.discard();
}

// Renders one module to its outputs; the exit status (0 when written).
int render_module(Render& r, host::StopSignals& stop) {
    machine::Machine pc_machine(host::mod::machine_for_module(r.file, false, r.dos_name));
    print_console_to_stderr(pc_machine);
    render = &r;
    pc_machine.run(render_program, "");
    render = nullptr;
    if (stop.requested()) {
        discard(r);
        report(std::string("stopped by ") + stop.signal_name() + "; nothing was written");
        host::StopSignals::end_by_signal();
    }
    std::string error;
    if (!r.open_error.empty()) {
        report(r.open_error);
        return 2;
    }
    if (!r.failure.empty()) error = r.file + ": " + r.failure;
    else if (!r.output_error.empty()) error = r.output_error + "; the rendering was stopped, nothing was written";
    else if ((r.raw.empty() || r.raw_out.commit(error)) && (r.wav.empty() || r.wav_out.finish(wav_format(), error)))
        return 0;
    discard(r);
    report(error);
    return 1;
}

// One WAV per channel that is not muted: the channel alone, through the
// same mixer, for as long as the whole rendering.
int render_stems(const std::string& file, host::StopSignals& stop) {
    std::error_code ignored;  // a folder that cannot be made: its files cannot be written, and say so
    std::filesystem::create_directory(job.stems, ignored);
    const std::optional<ModuleFacts> facts = host::mod::probe_module(file, job.mode).facts;
    if (!facts) {  // the rendering says why
        Render r;
        r.file = file;
        return render_module(r, stop);
    }
    for (int n = 0; n < facts->channels; ++n) {
        if ((job.muted >> n) & 1) continue;
        Render r;
        r.file = file;
        r.wav = (std::filesystem::path(job.stems) / (module_name(file) + "-" + std::to_string(n + 1) + ".wav")).string();
        r.muted = ChannelMask(~(1u << n));
        r.print_facts = false;
        if (const int status = render_module(r, stop); status != 0) return status;
    }
    return 0;
}

int render_all(host::StopSignals& stop) {
    int status = 0;
    for (const std::string& file : job.files) {
        if (!job.raw.empty() || !job.wav.empty()) {
            Render r;
            r.file = file;
            r.raw = job.raw.empty() ? "" : output_name(job.raw, file);
            r.wav = job.wav.empty() ? "" : output_name(job.wav, file);
            r.muted = job.muted;
            const int one = render_module(r, stop);
            if (one == 2) return one;
            if (one != 0) status = one;
        }
        if (!job.stems.empty()) {
            const int one = render_stems(file, stop);
            if (one == 2) return one;
            if (one != 0) status = one;
        }
    }
    return status;
}

// ---- --info ---------------------------------------------------------------

int print_info() {
    int status = 0;
    for (const std::string& file : job.files) {
        if (job.files.size() > 1) std::printf("%sfile: %s\n", &file == &job.files.front() ? "" : "\n", file.c_str());
        const host::mod::Probe probe = host::mod::probe_module(file, job.mode);
        const std::optional<ModuleFacts>& facts = probe.facts;
        if (!facts) {
            std::fflush(stdout);
            report(file + ": " + probe.refusal);
            status = 1;
            continue;
        }
        host::mod::SongStart start;
        std::string failure;
        if (!song_start(*facts, start, failure)) {
            report(file + ": " + failure);
            status = 1;
            continue;
        }
        const long ticks = host::mod::song_ticks(facts->song, start, facts->first.end, job.loops == 0 ? 1 : int(job.loops));
        std::fputs((host::mod::header_lines(*facts, job.mode, ticks) + "samples:\n" +
                    host::mod::sample_table(*facts)).c_str(),
                   stdout);
    }
    return status;
}

// ---- playing --------------------------------------------------------------

machine::CardType card_for_mode(int mode) {
    return mode == 1 ? machine::CardType::sb1 : mode == 2 ? machine::CardType::sb2 : machine::CardType::sb16;
}

// The terminal's keys and the loudspeaker.
class TerminalControls : public host::mod::PlayControls {
public:
    TerminalControls(host::mod::TerminalKeys& keys, host::Speaker& speaker) : keys_(keys), speaker_(speaker) {}
    std::vector<host::mod::PlayKey> keys() override { return keys_.typed(); }
    void wait_paused() override { keys_.wait(50); }
    void set_paused(bool paused) override { speaker_.set_paused(paused); }
    int step_volume(int steps) override {
        speaker_.set_volume(host::volume_stepped(speaker_.volume(), steps));
        return speaker_.volume();
    }
    void show(const std::string& text) override {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    void loaded(const ModuleFacts& facts, long ticks) override { print_header(facts, ticks); }

private:
    host::mod::TerminalKeys& keys_;
    host::Speaker& speaker_;
};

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

// Plays one module; the exit status, and whether a quit key ended it.
int play_module(const std::string& file, bool& quit) {
    host::mod::PlayRequest request;
    request.file = file;
    machine::Machine pc_machine(host::mod::machine_for_module(file, true, request.dos_name));
    request.mode = job.mode;
    request.start_order = job.start_order;
    request.ticks = length_given() ? given_ticks() : -1;
    request.passes = job.loop ? 0 : job.loops == 0 ? 1 : int(job.loops);
    request.muted = job.muted;
    request.progress = job.progress;
    machine::CardConfig card;
    card.type = card_for_mode(job.mode);
    machine::SoundDevices devices = machine::install_card(pc_machine, card);
    host::Speaker speaker(devices.card);
    host::mod::TerminalKeys terminal_keys;
    TerminalControls controls(terminal_keys, speaker);
    print_console_to_stderr(pc_machine);
    const host::mod::PlayOutcome outcome = host::mod::play_on_machine(pc_machine, request, controls);
    speaker.finish();
    std::fputs(console.end_line().c_str(), stderr);
    quit = outcome.quit;
    if (!outcome.failure.empty()) {
        report(file + ": " + outcome.failure);
        return 1;
    }
    if (speaker.underruns() != 0) report("the sound ran dry " + std::to_string(speaker.underruns()) + " times");
    return 0;
}

int play_all() {
    std::string error;
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || !sound_device_ready(error)) {
        if (error.empty()) error = SDL_GetError();
        report("no sound device to play on (" + error + ")" +
               (job.play_asked ? "" : "; to render to a file instead, add --wav OUT or --raw OUT"));
        SDL_Quit();
        return job.play_asked ? 1 : 2;
    }
    int status = 0;
    bool quit = false;
    for (size_t i = 0; i < job.files.size() && !quit && !host::StopSignals::requested(); ++i)
        if (play_module(job.files[i], quit) != 0) status = 1;
    SDL_Quit();
    if (host::StopSignals::requested()) host::StopSignals::end_by_signal();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    job.progress = isatty(STDERR_FILENO) != 0;
    host::StopSignals stop;
    if (job.info) return print_info();
    if (job.play) return play_all();
    return render_all(stop);
}
