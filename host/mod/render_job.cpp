#include "host/mod/render_job.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "host/common/output_file.h"
#include "host/common/wav_writer.h"
#include "host/mod/card_modes.h"
#include "host/mod/messages.h"
#include "host/mod/module_facts.h"
#include "pc/sound_output.h"
#include "player/channels.h"
#include "player/interrupt_work.h"
#include "player/module.h"
#include "player/player.h"

namespace host::mod {
namespace {

constexpr char standard_output[] = "-";

// One rendering as it goes on the machine.
struct Render {
    const RenderSettings& settings;
    const RenderTarget& target;
    const Mode& mode;
    std::string dos_name;
    host::OutputFile raw_out;
    host::WavWriter wav_out;
    long total = 0;
    std::string failure;       // the module or the machine
    std::string open_error;    // an output that could not be opened
    std::string output_error;  // an output that could not be written
};
Render* render = nullptr;

host::WavFormat wav_format(const Mode& mode) {
    const uint16_t channels = mode.stereo ? 2 : 1;
    return {mode.card_rate / channels, channels};
}

// Opens the outputs before the rendering: its bytes are known in advance,
// so the WAV's header is right from the start, even on a pipe.
bool open_outputs(Render& r) {
    const uint64_t bytes = uint64_t(r.total) * r.mode.half;
    return (r.target.raw.empty() || r.raw_out.open(r.target.raw, r.open_error)) &&
           (r.target.wav.empty() || r.wav_out.open(r.target.wav, wav_format(r.mode), bytes, false, r.open_error));
}

// Writes the half just refilled to the outputs; false once one fails.
bool write_half(Render& r) {
    const uint8_t* memory = machine::current().memory();
    uint32_t start = (uint32_t(sound_output.dma_buffer.segment) << 4) + sound_output.dma_buffer.offset +
                     (sound_output.current_half != 0 ? r.mode.half : 0);
    return (!r.raw_out.is_open() || r.raw_out.write(memory + start, r.mode.half, r.output_error)) &&
           (r.target.wav.empty() || r.wav_out.write(memory + start, r.mode.half, r.output_error));
}

void show_progress(const Render& r, long done) {
    if (!r.settings.progress || (done % 25 != 0 && done != r.total)) return;
    std::fprintf(stderr, "\rorder %3d  row %2d  %7.2f s", order_pos, row, tick_seconds(r.mode, done));
    if (done == r.total) std::fputc('\n', stderr);
}

// The length of the rendering: the length given or the song's passes.
bool find_length(const ModuleFacts& facts, SongStart start, Render& r) {
    if (r.settings.ticks >= 0) {
        r.total = r.settings.ticks;
        return true;
    }
    r.total = song_ticks(facts.song, start, facts.first.end, r.settings.passes);
    if (r.total <= longest_rendering) return true;
    r.failure = "the song plays longer than a day; give --ticks N or --seconds S";
    return false;
}

// Standard output may carry the sound; then the facts go with the messages.
std::FILE* facts_stream(const RenderTarget& t) {
    return t.raw == standard_output || t.wav == standard_output ? stderr : stdout;
}

// The program run on the machine: load, then one interrupt's work per tick.
void render_program() {
    Render& r = *render;
    if (!start_output_without_card(r.settings.mode)) {
        r.failure = "not enough memory for the sound buffers";
        return;
    }
    init_player();
    const unsigned free_for_module = machine::current().dos_memory().largest_free();
    load_module(r.dos_name.c_str());
    if (!module_playable(module_status)) {
        r.failure = refusal_of_last_load(r.target.file, free_for_module);
        return;
    }
    const ModuleFacts facts = loaded_module_facts(machine::current());
    SongStart start;
    if (!song_start_at(facts, r.settings.start_order, start, r.failure) || !find_length(facts, start, r) ||
        !open_outputs(r))
        return;
    if (r.target.print_facts)
        print_header(facts, r.settings.mode, song_ticks(facts.song, start, facts.first.end, 1),
                     facts_stream(r.target));
    start_song_at(start);
    playing = 1;
    for (long i = 1; i <= r.total && !StopSignals::requested(); ++i) {
        sound_output.current_half ^= 1;
        refill_half_and_tick();
        silence_muted_voices(r.target.muted);
        if (!write_half(r)) break;
        show_progress(r, i);
    }
    free_module();
}

void discard(Render& r) {
    r.raw_out.discard();
    r.wav_out.discard();
}

}  // namespace

int render_module(const RenderSettings& settings, const RenderTarget& target, StopSignals& stop) {
    Render r{settings, target, card_mode(settings.mode), {}, {}, {}, 0, {}, {}, {}};
    machine::Machine pc_machine(machine_for_module(target.file, false, r.dos_name));
    print_console_to_stderr(pc_machine);
    render = &r;
    pc_machine.run(render_program, "");
    render = nullptr;
    if (stop.requested()) {
        discard(r);
        report(std::string("stopped by ") + stop.signal_name() + "; nothing was written");
        StopSignals::end_by_signal();
    }
    if (!r.open_error.empty()) {
        report(r.open_error);
        return 2;
    }
    std::string error;
    if (!r.failure.empty()) error = target.file + ": " + r.failure;
    else if (!r.output_error.empty()) error = r.output_error + "; the rendering was stopped, nothing was written";
    else if ((target.raw.empty() || r.raw_out.commit(error)) &&
             (target.wav.empty() || r.wav_out.finish(wav_format(r.mode), error)))
        return 0;
    discard(r);
    report(error);
    return 1;
}

int render_stems(const RenderSettings& settings, const std::string& file, const std::string& folder,
                 ChannelMask muted, StopSignals& stop) {
    std::error_code ignored;  // a folder that cannot be made: its files cannot be opened, and say so
    std::filesystem::create_directory(folder, ignored);
    const std::optional<ModuleFacts> facts = probe_module(file, settings.mode).facts;
    if (!facts) return render_module(settings, {file, "", "", 0, false}, stop);  // which says why
    for (int n = 0; n < facts->channels; ++n) {
        if ((muted >> n) & 1) continue;
        RenderTarget stem{file, "", "", ChannelMask(~(1u << n)), false};
        stem.wav = (std::filesystem::path(folder) / (module_name(file) + "-" + std::to_string(n + 1) + ".wav")).string();
        if (const int status = render_module(settings, stem, stop); status != 0) return status;
    }
    return 0;
}

}  // namespace host::mod
