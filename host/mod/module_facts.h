// What vumintro-mod tells of a module: the header lines it prints before
// playing or rendering, and the sample table of --info. Facts are read
// from the player's loaded module, so they show what the player plays
// (sample lengths and loops in bytes, as the loader corrected them).
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/mod/card_modes.h"
#include "host/mod/song_walk.h"
#include "machine/machine.h"

namespace host::mod {

struct SampleFacts {
    int number;  // 1..
    std::string name;
    unsigned length, loop_start, loop_length, volume;  // bytes; volume 0..64
    int finetune;                                      // -8..7, as stored; the player ignores it
};

struct ModuleFacts {
    std::string title;
    std::string format;  // "M.K. (31 samples)", "15 samples, no signature"
    int channels = 0, song_length = 0, restart = 0, patterns = 0;
    bool truncated = false;
    std::vector<SampleFacts> samples;  // the slots with a name or data
    SongMap song;
    FirstPass first;  // from the song's start
};

// The facts of the module the player on `m` has loaded (module_playable).
ModuleFacts loaded_module_facts(const machine::Machine& m);

// The module file's name without its folder and extension: what output
// names are made of.
std::string module_name(const std::string& file);

// The software PC for a module file: its directory is the working
// directory, and `dos_name` is the bare name the program opens it by. A
// link the user names is followed here, on the user's word; the PC's DOS
// files never follow one themselves.
machine::MachineConfig machine_for_module(const std::string& file, bool real_time, std::string& dos_name);

// Loads `file` on a PC of its own as a rendering in `mode` loads it, and
// prints nothing: the facts, or why the player refuses it.
struct Probe {
    std::optional<ModuleFacts> facts;
    std::string refusal;
};
Probe probe_module(const std::string& file, int mode);

// Row 0 of order position `order` at the speed the song has on its first
// arrival there; false with `failure` set when the order lies past the
// song's end.
bool song_start_at(const ModuleFacts& facts, int order, SongStart& start, std::string& failure);

// Why the player refused the module `file` in its last load_module; for one
// too big, how much it needs beside the `free_for_module` paragraphs it had.
std::string refusal_of_last_load(const std::string& file, unsigned free_for_module);

// title, format, channels, song length, restart, patterns and the
// duration of a pass of `ticks` ticks, one line each.
std::string header_lines(const ModuleFacts& facts, int mode, long ticks);
// The sample table: a heading and a line per sample.
std::string sample_table(const ModuleFacts& facts);

}  // namespace host::mod
