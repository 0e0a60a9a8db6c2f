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
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/common/console_text.h"
#include "host/common/library_noise.h"
#include "host/common/options.h"
#include "host/common/output_file.h"
#include "host/common/sdl_audio.h"
#include "host/common/speaker.h"
#include "host/common/stop_signals.h"
#include "host/common/volume.h"
#include "host/common/wav_writer.h"
#include "host/mod/card_modes.h"
#include "host/mod/channel_list.h"
#include "host/mod/messages.h"
#include "host/mod/module_facts.h"
#include "host/mod/play_loop.h"
#include "host/mod/render_job.h"
#include "host/mod/terminal_keys.h"
#include "machine/cards.h"
#include "machine/machine.h"

namespace {

using host::mod::ChannelMask;
using host::mod::print_console_to_stderr;
using host::mod::report;
using host::mod::ModuleFacts;

// What the command line asks for.
struct Job {
    std::vector<std::string> files;
    int mode = 3;
    // A negative length means none was given: the least that --ticks accepts is 1, and --seconds
    // 0.01, so -1 can't come from the user.
    long ticks = -1;
    double seconds = -1;
    unsigned loops = 0;  // passes of the song; 0 when not given
    bool loop = false;   // play for ever
    std::string raw, wav, stems;
    bool play = false;
    bool play_asked = false;  // --play given, not only implied
    bool info = false;
    std::string mute, solo;
    // Worked out by check_channels from mute and solo: bit n - 1 set keeps channel n out of the
    // mix.
    ChannelMask muted = 0;
    int start_order = 0;
    bool progress = false;
};
Job job;

constexpr unsigned max_ticks = host::mod::longest_rendering;
// A day. Mode 3 makes the most ticks a second (45454 / 880) and mode 2 has the longest halves (908
// bytes), so the check below, which takes both, covers the three modes: about 4.46 million ticks,
// 4.05 billion bytes.
constexpr double max_seconds = 86400;
constexpr unsigned max_loops = 100;
// The longest rendering, at the most bytes a second, still fits in a WAV.
static_assert(uint64_t(max_seconds * 45454 / 880 + 1) * 908 < host::max_wav_data_bytes);
// --ticks has a limit of its own, so it is checked apart, again at mode 2's 908 bytes a tick.
static_assert(uint64_t(max_ticks) * 908 < host::max_wav_data_bytes);
constexpr char standard_output[] = "-";
constexpr char name_field[] = "{name}";

// The options store straight into job as they are read, so only single numbers are range-checked
// here; combinations are left to parse, and channel lists to check_channels, once the whole line
// is in.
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
    if (!job.raw.empty() && job.raw == standard_output && job.wav == standard_output)
        host::command_line_error(line, "only one output can be standard output");
    // Compared by the files they name, not by their spelling.
    if (!job.raw.empty() && !job.wav.empty() && !host::output_identity(job.raw).empty() &&
        host::output_identity(job.raw) == host::output_identity(job.wav))
        host::command_line_error(line, "--raw and --wav name one file");
    if (job.files.size() < 2 || !rendering()) return;
    // Outputs are named from the file name without folder and extension, so a/tune.mod and
    // b/tune.mod both give "tune" and the second insert fails. Stems carry the module's name too,
    // so this is needed even without --raw or --wav.
    std::set<std::string> names;
    for (const std::string& file : job.files)
        if (!names.insert(host::mod::module_name(file)).second)
            host::command_line_error(line, "two modules named '" + host::mod::module_name(file) +
                                               "': their outputs would meet");
    // A pattern without {name} would send every module to one file. This also turns away "-" when
    // there are several modules, as it holds no {name}.
    for (const std::string* out : {&job.raw, &job.wav})
        if (!out->empty() && out->find(name_field) == std::string::npos)
            host::command_line_error(line, "with several modules, give outputs a name with {name} in it, not '" +
                                               *out + "'");
}

void check_stems(const host::CommandLine& line) {
    if (job.stems == standard_output) host::command_line_error(line, "--stems takes a folder, not standard output");
}

void check_channels(const host::CommandLine& line) {
    std::string error;
    ChannelMask mute = 0, solo = 0;
    if (!job.mute.empty() && !host::mod::parse_channel_list(job.mute, mute, error))
        host::command_line_error(line, "--mute: " + error);
    if (!job.solo.empty() && !host::mod::parse_channel_list(job.solo, solo, error))
        host::command_line_error(line, "--solo: " + error);
    // --solo becomes a mute of the others: 1,3 sets bits 0 and 2, and the complement has just
    // those two clear. With --mute 3 as well, bit 2 is set again, so mute wins over solo. Without
    // --solo the term must be 0, since the complement of an empty mask would silence everything.
    job.muted = ChannelMask(mute | (job.solo.empty() ? 0 : ~solo));
}

// Fills job and refuses combinations that contradict each other. The tests read the options as
// typed, so they come before play is overwritten at the end.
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
    check_stems(line);
    check_channels(line);
    // Kept before the next line makes playing the default: play_all gives another exit status and
    // message when playing was asked for than when it was only implied.
    job.play_asked = job.play || job.loop;
    job.play = !rendering() && !job.info;
}

const host::mod::Mode& mode() { return host::mod::card_mode(job.mode); }

bool length_given() { return job.ticks >= 0 || job.seconds >= 0; }

// The length in ticks; call it only when length_given holds. A length in seconds is rounded up: 1
// s in mode 3 is 45454 / 880 = 51.65, so 52 ticks, and the shortest, 0.01 s, still gives 1.
long given_ticks() {
    if (job.ticks >= 0) return job.ticks;
    return long(std::ceil(job.seconds * mode().card_rate / mode().half));
}

std::string output_name(const std::string& pattern, const std::string& file) {
    std::string name = pattern;
    for (size_t at = name.find(name_field); at != std::string::npos; at = name.find(name_field, at))
        name.replace(at, std::strlen(name_field), host::mod::module_name(file));
    return name;
}

// ---- rendering ------------------------------------------------------------

host::mod::RenderSettings render_settings() {
    // Ticks of -1 leave the length to the count of passes, which is 1 unless --loops says
    // otherwise.
    return {job.mode, length_given() ? given_ticks() : -1, job.loops == 0 ? 1 : int(job.loops), job.start_order,
            job.progress};
}

// Renders the modules in turn and returns the highest status met. Status 2 ends the run at once,
// leaving further modules alone; a lower one is only remembered, so one failed module does not
// keep the rest from being rendered.
int render_all(host::StopSignals& stop) {
    const host::mod::RenderSettings settings = render_settings();
    int status = 0;
    for (const std::string& file : job.files) {
        int one = 0;
        if (!job.raw.empty() || !job.wav.empty()) {
            const std::string raw = job.raw.empty() ? "" : output_name(job.raw, file);
            const std::string wav = job.wav.empty() ? "" : output_name(job.wav, file);
            one = host::mod::render_module(settings, {file, raw, wav, job.muted, true}, stop);
        }
        if (one != 2 && !job.stems.empty())
            one = std::max(one, host::mod::render_stems(settings, file, job.stems, job.muted, stop));
        if (one == 2) return one;
        status = std::max(status, one);
    }
    return status;
}

// ---- --info ---------------------------------------------------------------

int print_info() {
    int status = 0;
    for (const std::string& file : job.files) {
        // Only with several modules is each named, with a blank line before all but the first;
        // comparing addresses finds the first even when the same file is given twice.
        if (job.files.size() > 1) std::printf("%sfile: %s\n", &file == &job.files.front() ? "" : "\n", file.c_str());
        const host::mod::Probe probe = host::mod::probe_module(file, job.mode);
        const std::optional<ModuleFacts>& facts = probe.facts;
        if (!facts) {
            // The facts go to standard output and refusals to standard error; flushing keeps them
            // in order when both reach one terminal or file.
            std::fflush(stdout);
            report(file + ": " + probe.refusal);
            status = 1;
            continue;
        }
        host::mod::SongStart start;
        std::string failure;
        if (!host::mod::song_start_at(*facts, job.start_order, start, failure)) {
            report(file + ": " + failure);
            status = 1;
            continue;
        }
        const long ticks = host::mod::song_ticks(facts->song, start, facts->first.end, render_settings().passes);
        std::fputs((host::mod::header_lines(*facts, job.mode, ticks) + "samples:\n" +
                    host::mod::sample_table(*facts)).c_str(),
                   stdout);
    }
    return status;
}

// ---- playing --------------------------------------------------------------

machine::CardType card_for_mode(int mode) {
    // Each mode gets a card able to play it: the first Sound Blaster reaches about 23 kHz in mono,
    // the 2.0 roughly twice that, still in mono, and the 16 adds stereo at 44.1 kHz.
    return mode == 1 ? machine::CardType::sb1 : mode == 2 ? machine::CardType::sb2 : machine::CardType::sb16;
}

// The terminal's keys and the loudspeaker.
class TerminalControls : public host::mod::PlayControls {
public:
    TerminalControls(host::mod::TerminalKeys& keys, host::Speaker& speaker) : keys_(keys), speaker_(speaker) {}
    std::vector<host::mod::PlayKey> keys() override { return keys_.typed(); }
    void wait_paused() override { keys_.wait(50); }
    void set_paused(bool paused) override { speaker_.set_paused(paused); }
    // Returns the level read back from the speaker, not the one computed, so the caller learns
    // what was really set.
    int step_volume(int steps) override {
        speaker_.set_volume(host::volume_stepped(speaker_.volume(), steps));
        return speaker_.volume();
    }
    void show(const std::string& text) override {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    void loaded(const ModuleFacts& facts, long ticks) override {
        host::mod::print_header(facts, job.mode, ticks, stdout);
    }

private:
    host::mod::TerminalKeys& keys_;
    host::Speaker& speaker_;
};

// Whether SDL can open a device for the mode's sound; `error` says why not.
bool sound_device_ready(const host::SdlAudio& sdl, std::string& error) {
    // A trial only: a device is opened and closed at once, so that a missing one is found before a
    // module is loaded.
    SDL_AudioSpec want{}, have{};
    want.channels = mode().stereo ? 2 : 1;
    // card_rate counts bytes, SDL frames: stereo at 45454 bytes a second is 22727 frames of two
    // bytes.
    want.freq = int(mode().card_rate / want.channels);
    want.format = AUDIO_U8;
    want.samples = 256;
    // 0x80 is the middle of unsigned 8-bit sound, so silence, should SDL ask for any before the
    // device is closed.
    want.callback = [](void*, Uint8* out, int n) { std::memset(out, 0x80, size_t(n)); };
    SDL_AudioDeviceID device = 0;
    {
        const host::LibraryNoiseMuted quiet;
        device = sdl.open_audio_device(nullptr, 0, &want, &have, 0);
    }
    if (device == 0) error = sdl.get_error();
    else sdl.close_audio_device(device);
    return device != 0;
}

// Plays one module; the exit status, and whether a quit key ended it.
int play_module(const std::string& file, bool& quit) {
    host::mod::PlayRequest request;
    request.file = file;
    // Building the configuration also fills request.dos_name, the name the program opens the
    // module by.
    machine::Machine pc_machine(host::mod::machine_for_module(file, true, request.dos_name));
    request.mode = job.mode;
    request.start_order = job.start_order;
    request.ticks = length_given() ? given_ticks() : -1;
    // Here 0 passes means without end, while 0 in job.loops means not given and becomes 1.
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
    host::mod::end_console_line();
    // Passed on even when the module failed, so that play_all stops after a quit key either way.
    quit = outcome.quit;
    if (!outcome.failure.empty()) {
        report(file + ": " + outcome.failure);
        return 1;
    }
    if (speaker.underruns() != 0) report("the sound ran dry " + std::to_string(speaker.underruns()) + " times");
    return 0;
}

// Makes sure of a device once, then plays the modules in turn until a quit key or a stop signal; a
// module that fails sets the status to 1 and the next is still tried.
int play_all() {
    std::string error;
    const host::SdlAudio* sdl = host::sdl_audio(error);
    bool initialised = false;
    if (sdl) {
        const host::LibraryNoiseMuted quiet;
        initialised = sdl->init(SDL_INIT_AUDIO) == 0;
    }
    // The order guards the pointer: initialised is true only when sdl was there, so *sdl is
    // reached just then.
    if (!initialised || !sound_device_ready(*sdl, error)) {
        // A failed init leaves error empty, so the reason is fetched from SDL, before quit.
        if (sdl && error.empty()) error = sdl->get_error();
        report("no sound device to play on (" + error + ")" +
               (job.play_asked ? "" : "; to render to a file instead, add --wav OUT or --raw OUT"));
        if (sdl) sdl->quit();
        // 1 when --play or --loop was typed, 2 when the command line merely named modules and
        // playing was implied.
        return job.play_asked ? 1 : 2;
    }
    int status = 0;
    bool quit = false;
    for (size_t i = 0; i < job.files.size() && !quit && !host::StopSignals::requested(); ++i)
        if (play_module(job.files[i], quit) != 0) status = 1;
    // SDL is shut down before the signal, if one came, is allowed to end the process.
    sdl->quit();
    if (host::StopSignals::requested()) host::StopSignals::end_by_signal();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    parse(argc, argv);
    // Progress is meant for a terminal, so it stays off when standard error is redirected to a
    // file or a pipe.
    job.progress = isatty(STDERR_FILENO) != 0;
    host::StopSignals stop;
    if (job.info) return print_info();
    if (job.play) return play_all();
    return render_all(stop);
}
