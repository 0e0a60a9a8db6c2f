#include "host/common/module_check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/common/asset_block_reader.h"
#include "machine/machine.h"
#include "player/player.h"

namespace host {

namespace {

constexpr char dos_name[] = "TUNE.MOD";

void load() {
    init_player();
    load_module(dos_name);
}

}  // namespace

std::string module_refusal(ModuleStatus status) {
    switch (status) {
        case ModuleStatus::cannot_open: return "cannot open the file";
        case ModuleStatus::too_short: return "the file ends inside its header or its patterns";
        case ModuleStatus::bad_channel_count:
            return "not a module this player plays: its signature gives no channel count from 1 to 8";
        case ModuleStatus::bad_song_length: return "song length outside 1 to 128";
        case ModuleStatus::bad_order_table: return "the order table names pattern 255";
        case ModuleStatus::sample_too_long: return "a sample of 32768 words or more";
        case ModuleStatus::no_memory: return "not enough memory for the module";
        default: return "no module";
    }
}

std::string other_format(const std::vector<uint8_t>& head) {
    struct Signature {
        size_t at;
        const char* bytes;
        const char* format;
    };
    static const Signature signatures[] = {
        {0, "Extended Module: ", "an XM module"}, {44, "SCRM", "an S3M module"}, {0, "IMPM", "an IT module"},
        {0, "MTM", "an MTM module"},              {0, "MMD", "a MED module"},   {0, "OKTASONG", "an OKT module"},
        {0, "FAR\xFE", "a FAR module"},           {0, "MAS_UTrack_V00", "an ULT module"},
        {0, "DBM0", "a DBM module"},              {44, "PTMF", "a PTM module"}, {0, "DMDL", "an MDL module"},
        {0, "MO3", "an MO3 module"},              {0, "MThd", "a MIDI file"},   {8, "WAVE", "a WAV file"},
    };
    for (const Signature& s : signatures) {
        const std::string bytes = s.bytes;
        if (head.size() >= s.at + bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin() + long(s.at)))
            return std::string("it is ") + s.format + "; this player plays MOD modules only";
    }
    return "";
}

unsigned module_paragraphs(const std::vector<uint8_t>& slots) {
    // A refused module leaves channel_count 0; its header image remains.
    // The slots are read from the file's bytes, as the loader swaps each
    // slot's words as it goes.
    constexpr unsigned arena_header = machine::arena_header_paragraphs;
    const u8 channels = sample_count == old_variant_slots ? old_variant_channels : signature_channels();
    unsigned paragraphs = pattern_count * (pattern_block_paragraphs(channels) + arena_header);
    for (unsigned slot = 0; slot < sample_count; ++slot) {
        const size_t at = offsetof(ModuleHeader, samples) + slot * sizeof(SampleHeader) + offsetof(SampleHeader, length);
        const u16 bytes = swap_word_to_bytes(u16(slots[at] | slots[at + 1] << 8));
        if (bytes != empty_sample_bytes) paragraphs += sample_block_paragraphs(bytes) + arena_header;
    }
    return paragraphs;
}

std::string too_big_for_the_pc(unsigned needed, unsigned free) {
    // Rounded so that a module that does not fit never seems to.
    const unsigned needed_kb = (needed * 16 + 1023) / 1024, free_kb = free * 16 / 1024;
    return "too big for the PC: its patterns and samples need " + std::to_string(needed_kb) +
           " KB of memory, and the PC's " + std::to_string(machine::layout::max_memory_kb) + " KB leave " +
           std::to_string(free_kb) + " KB free for them after the program and its sound buffers";
}

std::string check_module_bytes(const std::vector<uint8_t>& bytes, unsigned* paragraphs) {
    char folder[] = "/tmp/vumintro-module-XXXXXX";
    if (!mkdtemp(folder)) return "cannot make a temporary folder to load it in";
    const std::string path = std::string(folder) + "/" + dos_name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) written = false;
    std::string result = "cannot write it to a temporary folder to load it";
    if (written) {
        machine::MachineConfig config;
        config.working_directory = folder;
        machine::Machine m(config);
        m.set_console_sink([](u8) {});
        m.run(load, "");
        const std::string named = other_format(bytes);
        result = module_playable(module_status) ? "" : !named.empty() ? named : module_refusal(module_status);
        if (paragraphs != nullptr) {
            std::vector<uint8_t> slots(bytes.begin(), bytes.begin() + long(std::min(bytes.size(), sample_slots_bytes)));
            slots.resize(sample_slots_bytes, 0);
            const bool sized = module_playable(module_status) || module_status == ModuleStatus::no_memory;
            *paragraphs = sized ? module_paragraphs(slots) : 0;
        }
    }
    std::remove(path.c_str());
    rmdir(folder);
    return result;
}

std::string check_block_tune(const std::vector<uint8_t>& block) {
    if (block.empty()) return "";
    const std::string refusal = check_module_bytes(unpack_asset_block(block)[size_t(AssetId::module)]);
    return refusal.empty() ? "" : "the tune: the player refuses it: " + refusal;
}

}  // namespace host
