#include "host/common/show_options.h"

#include "host/common/asset_folder.h"

#include <sys/stat.h>

namespace host {
namespace {

Option card_option(std::string name, std::string value_name, std::string help, machine::CardConfig& card) {
    return {name, std::move(value_name), std::move(help), [&card, name](const std::string& value) {
                std::string error;
                if (!machine::parse_card_option(name, value, card, error)) throw OptionError(error);
            }};
}

}  // namespace

Option dos_directory_option(ShowOptions& show) {
    return {"--dos-dir", "DIR", "the DOS current directory, kept after the run (default: a private one, removed)",
            [&show](const std::string& value) {
                struct stat st;
                if (stat(value.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                    throw OptionError("--dos-dir: " + value + " is not a directory");
                show.dos_directory = value;
            }};
}

std::vector<Option> show_options(ShowOptions& show) {
    return {
        card_option("--card", "TYPE", "the sound card: none, sb1, sb2, sbpro or sb16 (default sb16)", show.card),
        card_option("--port", "HEX", "the card's base port, 210 to 280 in steps of 10 (default 220)", show.card),
        card_option("--irq", "N", "the card's interrupt line: 2, 3, 5, 7 or 10 (default 5)", show.card),
        whole_option("--memory", "KB", "the PC's conventional memory in KB (default 640)", show.memory_kb,
                     machine::layout::min_memory_kb, machine::layout::max_memory_kb),
        dos_directory_option(show),
        {"--seed", "HEX", "the random generator's start state, 0 to FFFF (default 0)",
         [&show](const std::string& value) { show.seed = uint16_t(hex_number("--seed", value, 0, 0xFFFF)); }},
        assets_option(show),
    };
}

Option assets_option(ShowOptions& show) {
    return {"--assets", "DIR", "the assets/ folder of an intro made by vumintro-kit (default: the built-in intro)",
            [&show](const std::string& value) {
                AssetSet assets;
                std::string error;
                if (!read_asset_folder(value, assets, error)) throw OptionError("--assets: " + error);
                show.asset_block = asset_block_of(assets);
            }};
}

std::string command_tail_of(const std::vector<std::string>& words) {
    std::string tail;
    for (const std::string& word : words) tail += " " + word;
    return tail;
}

}  // namespace host
