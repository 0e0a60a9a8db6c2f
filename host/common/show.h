// What both front ends share: a software PC with the chosen card, the
// program's console decoded for the terminal, and one run of the show.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/common/console_text.h"
#include "host/common/private_directory.h"
#include "machine/cards.h"
#include "machine/machine.h"

namespace host {

struct ShowOptions {
    machine::CardConfig card;
    unsigned memory_kb = 640;
    uint16_t seed = 0;          // the random generator's start state
    std::string command_tail;   // as DOS keeps it: " word word"
    bool real_time = false;
    std::FILE* port_trace = nullptr;
    std::FILE* console = stdout;  // where the program's texts go
    // The program's DOS current directory: a user's directory, or empty
    // for a private one that lives as long as the Show.
    std::string dos_directory;
    std::vector<uint8_t> asset_block;  // the program's assets; empty: the built-in ones
};

class Show {
public:
    explicit Show(const ShowOptions& options);

    machine::Machine& machine() { return *machine_; }
    // Where the program's DOS files live.
    const std::string& dos_directory() const { return dos_directory_; }
    // The card model, or nullptr when the run has none.
    machine::SoundBlaster* card() { return devices_.card; }
    // Runs the program to its end; the program's return code.
    int run();
    // After run(): false when the show did not start for want of memory
    // (the program's own return code is 0 all the same).
    bool started() const { return started_; }

private:
    ShowOptions options_;
    std::unique_ptr<PrivateDirectory> private_directory_;  // outlives the machine's open files
    std::string dos_directory_;
    std::unique_ptr<machine::Machine> machine_;
    machine::SoundDevices devices_;
    ConsoleText console_;
    bool started_ = true;
};

}  // namespace host
