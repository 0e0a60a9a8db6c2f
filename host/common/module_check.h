// What the player says of a module file, in words for a host's user: the
// reason it refuses one, and a check of a module's bytes by loading them
// as the program does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/asset_folder.h"
#include "player/module.h"

namespace host {

// Why the player refuses a module with `status`.
std::string module_refusal(ModuleStatus status);

// What a refused file whose first bytes are `head` is when its signature
// names another format (an XM, S3M or IT module, a MIDI or WAV file, ...):
// "it is an XM module; this player plays MOD modules only". "" otherwise.
std::string other_format(const std::vector<uint8_t>& head);

// The bytes of a module file up to the end of its 31 sample slots.
constexpr size_t sample_slots_bytes = offsetof(ModuleHeader, song_length);

// Paragraphs the loader asks DOS for, for the module it last refused for
// want of memory: each pattern's cells and each sample slot's data, every
// block with its arena header. `slots` holds the file's first
// sample_slots_bytes (zeros past its end).
unsigned module_paragraphs(const std::vector<uint8_t>& slots);

// Why a module that needs `needed` paragraphs is refused by a PC that had
// `free` for it.
std::string too_big_for_the_pc(unsigned needed, unsigned free);

// Loads `bytes` through the player on a software PC of its own, from a
// private temporary folder; "" when the player would play them, otherwise
// its reason. `paragraphs`, when given, gets what module_paragraphs says of
// a module the player plays or refuses only for want of memory (else 0).
std::string check_module_bytes(const std::vector<uint8_t>& bytes, unsigned* paragraphs = nullptr);

// The same for the tune of an asset block from outside (--assets, a page's
// block): "" when the player would play it, otherwise "the tune: the player
// refuses it: REASON". An empty block (the built-in assets) passes.
std::string check_block_tune(const std::vector<uint8_t>& block);

}  // namespace host
