// An intro of the user's own: their inputs turned into the program's
// assets and the .COM that carries them. Every input left out keeps the
// built-in one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/asset_folder.h"

namespace kit {

// Every member starts empty, so a designated initializer may name any few.
struct KitInputs {
    std::optional<std::string> text_file{};     // UTF-8 advertisement text
    std::optional<std::string> title{};         // one to nine characters
    std::optional<std::string> banner{};        // one line
    std::optional<std::string> signoff_file{};  // UTF-8 closing text
    std::optional<std::string> tune_file{};     // a MOD file
    std::optional<std::string> font_file{};     // 768-byte 8x8 font
    std::optional<std::string> colours{};       // a theme's name or a colours file (host/kit/colours.h)
};

struct Intro {
    host::AssetSet assets;
    std::vector<uint8_t> com;
    uint32_t largest_module = 0;  // the largest module this image carries beside the other assets
};

// Makes the intro from `inputs` and the released program `image`; false
// with `error` (naming the option) at the first input it refuses.
bool make_intro(const KitInputs& inputs, const std::vector<uint8_t>& image, Intro& intro, std::string& error);

}  // namespace kit
