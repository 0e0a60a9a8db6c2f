// Runs the whole program on a fresh software PC in a scratch working
// directory, ending the show with Esc before a chosen read of port 60h.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/program.h"
#include "machine/cards.h"
#include "machine/machine.h"
#include "tests/support/scratch_directory.h"

struct ShowRun {
    unsigned memory_kb = 640;
    machine::CardType card = machine::CardType::none;
    std::string command_tail;
    unsigned frames = 3;
    std::vector<u8> asset_block;  // empty: the built-in assets
    // Called before each frame loop read of port 60h, after the frame's present.
    std::function<void(machine::Machine&, unsigned frame)> on_frame;

    ScratchDirectory scratch{"vumintro-show"};
    const std::filesystem::path& directory = scratch.path();
    std::unique_ptr<machine::Machine> machine;
    unsigned frames_presented = 0;
    int return_code = -1;

    void start() {
        machine = std::make_unique<machine::Machine>(scratch.config(memory_kb));
        if (!asset_block.empty()) machine->set_asset_block(asset_block);
        machine::CardConfig card_config;
        card_config.type = card;
        machine::install_card(*machine, card_config);
        machine->keyboard().set_read_hook([this](unsigned frame) {
            frames_presented = frame;
            if (on_frame) on_frame(*machine, frame);
            if (frame == frames) machine->key(0x01);
        });
        return_code = machine->run(program_main, command_tail);
    }

    bool scratch_file_exists() const { return std::filesystem::exists(directory / "vum.mod"); }
};
