/*
 * Gathers what a module holds by letting the player load it, then reading the player's own
 * globals, and formats the result as text. probe_module does this on a software PC of its own:
 * probe_program runs inside it, and a file-wide pointer carries the request in and the facts or
 * refusal out. loaded_module_facts can serve another run as well, provided that the module is
 * still loaded.
 */
#include "host/mod/module_facts.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "host/common/file_bytes.h"
#include "host/common/module_check.h"

#include "player/module.h"
#include "player/player.h"

namespace host::mod {
namespace {

// Printable ASCII, others as '?', up to the first NUL.
std::string text_of(const u8* bytes, size_t n) {
    std::string text;
    for (size_t i = 0; i < n && bytes[i] != 0; ++i) text += (bytes[i] >= 32 && bytes[i] < 127) ? char(bytes[i]) : '?';
    return text;
}

std::string format_of_loaded() {
    if (sample_count != max_sample_slots) return "15 samples, no signature";
    return std::string(text_of(module_header.signature, 4)) + " (31 samples)";
}

// The low four bits as a signed number: 7 stays 7, 8 becomes -8 and 15 becomes -1.
int finetune_of(u8 stored) { return (stored & 0x0F) >= 8 ? (stored & 0x0F) - 16 : stored & 0x0F; }

std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

ModuleFacts loaded_module_facts(const machine::Machine& m) {
    ModuleFacts facts;
    facts.title = text_of(module_header.title, sizeof module_header.title);
    facts.format = format_of_loaded();
    facts.channels = channel_count;
    facts.song_length = module_header.song_length;
    facts.restart = module_header.restart_pos;
    facts.patterns = pattern_count;
    facts.truncated = module_status == ModuleStatus::truncated;
    for (int i = 0; i < sample_count; ++i) {
        const SampleHeader& h = module_header.samples[i];
        SampleFacts s{i + 1, text_of(h.name, sizeof h.name), h.length, h.loop_start, h.loop_length, h.volume,
                      finetune_of(h.finetune)};
        // Empty slots are left out, yet number was set from the slot, so the numbers shown can
        // have gaps. A name alone is enough, as musicians often write messages there.
        if (!s.name.empty() || s.length != 0) facts.samples.push_back(s);
    }
    facts.song = loaded_song_map(m);
    facts.first = first_pass(facts.song);
    return facts;
}

std::string module_name(const std::string& file) { return std::filesystem::path(file).stem().string(); }

machine::MachineConfig machine_for_module(const std::string& file, bool real_time, std::string& dos_name) {
    std::error_code missing;  // then the PC reports the file as not found
    std::filesystem::path path = std::filesystem::canonical(file, missing);
    // A file that can't be resolved keeps its path as typed; without a folder in it, the working
    // directory becomes ".".
    if (missing) path = file;
    machine::MachineConfig config;
    config.working_directory = path.has_parent_path() ? path.parent_path().string() : ".";
    config.real_time = real_time;
    dos_name = path.filename().string();
    return config;
}

namespace {

struct ProbeRun {
    std::string file, dos_name;
    int mode;
    Probe result;
};
// Set only while probe_module's run lasts, as probe_program takes no arguments.
ProbeRun* probe = nullptr;

void probe_program() {
    if (!start_output_without_card(probe->mode)) {
        probe->result.refusal = "not enough memory for the sound buffers";
        return;
    }
    init_player();
    // Read before the load, for a refusal over memory names what was free then.
    const unsigned free_for_module = machine::current().dos_memory().largest_free();
    load_module(probe->dos_name.c_str());
    if (module_playable(module_status)) probe->result.facts = loaded_module_facts(machine::current());
    else probe->result.refusal = refusal_of_last_load(probe->file, free_for_module);
    // Comes last: both the facts and the refusal are read from what the load left behind.
    free_module();
}

}  // namespace

Probe probe_module(const std::string& file, int mode) {
    ProbeRun run{file, {}, mode, {}};
    // Also fills run.dos_name, which probe_program needs.
    machine::Machine m(machine_for_module(file, false, run.dos_name));
    probe = &run;
    m.run(probe_program, "");
    probe = nullptr;
    return run.result;
}

bool song_start_at(const ModuleFacts& facts, int order, SongStart& start, std::string& failure) {
    // In a song of 10 positions, 9 is the last that passes; 10 is refused before it can index
    // arrivals.
    if (order >= facts.song_length) {
        failure = "--start " + std::to_string(order) + " lies past the song's end (order positions 0 to " +
                  std::to_string(facts.song_length - 1) + ")";
        return false;
    }
    start = {uint8_t(order), facts.first.arrivals[order].speed};
    return true;
}

std::string refusal_of_last_load(const std::string& file, unsigned free_for_module) {
    // The file's head is read again, as the slots are needed both for the size and for spotting
    // another format. Too little memory is judged first, whatever the format.
    const std::vector<uint8_t> slots = host::file_head(file, host::sample_slots_bytes);
    if (module_status == ModuleStatus::no_memory)
        return host::too_big_for_the_pc(host::module_paragraphs(slots), free_for_module);
    // Another tracker's file is named as such, not refused for a field it happens to spoil.
    const std::string named = host::other_format(slots);
    return named.empty() ? host::module_refusal(module_status) : named;
}

std::string header_lines(const ModuleFacts& facts, int mode, long ticks) {
    return line("title: %s\nformat: %s\nchannels: %d\nsong length: %d\nrestart: %d\npatterns: %d\n",
                facts.title.c_str(), facts.format.c_str(), facts.channels, facts.song_length, facts.restart,
                facts.patterns) +
           line("duration: %s (%ld ticks in mode %d)\n", clock_time(tick_seconds(card_mode(mode), ticks)).c_str(),
                ticks, mode);
}

std::string sample_table(const ModuleFacts& facts) {
    std::string table = " #  name                    length  loop start  loop length  volume  finetune\n";
    // The column widths repeat those of the heading and must change with it; 22 is the full length
    // of a MOD sample name.
    for (const SampleFacts& s : facts.samples)
        table += line("%2d  %-22s  %6u  %10u  %11u  %6u  %8d\n", s.number, s.name.c_str(), s.length, s.loop_start,
                      s.loop_length, s.volume, s.finetune);
    return table;
}

}  // namespace host::mod
