#include "host/common/module_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

std::string check_module_bytes(const std::vector<uint8_t>& bytes) {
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
        result = module_playable(module_status) ? "" : module_refusal(module_status);
    }
    std::remove(path.c_str());
    rmdir(folder);
    return result;
}

}  // namespace host
