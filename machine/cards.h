// The sound hardware a host puts into the software PC: the 8237 (always
// there, as on every PC) and the chosen Sound Blaster, if any.
#pragma once
#include <string>
#include <string_view>

#include "machine/dma8237.h"
#include "machine/machine.h"
#include "machine/sound_blaster.h"

namespace machine {

enum class CardType { none, sb1, sb2, sbpro, sb16 };

struct CardConfig {
    CardType type = CardType::sb16;
    u16 port = 0x220;
    int irq = 5;
    int dma = 1;
    // Tests: another device interrupts on line 7 whenever the card
    // interrupts, so the 8259 serves it after the card's own line.
    bool rival_on_line_7 = false;
};

// The devices install_card made; they live as long as the machine.
struct SoundDevices {
    Dma8237* dma = nullptr;
    SoundBlaster* card = nullptr;  // nullptr for CardType::none
};

// Maps the 8237 and, unless the type is none, a card at config.port that
// interrupts on config.irq and plays through channel config.dma.
SoundDevices install_card(Machine& machine, const CardConfig& config);

// Applies one host option to `config`: "--card" (none, sb1, sb2, sbpro,
// sb16), "--port" (hexadecimal, 210 to 280 in steps of 10, e.g. 220 or
// 0x220) or "--irq" (2, 3, 5, 7 or 10).
// Returns false and sets `error` for an unknown option or a bad value.
bool parse_card_option(std::string_view option, std::string_view value, CardConfig& config,
                       std::string& error);

// The DSP version and mixer of a card type (type must not be none).
SoundBlaster::Model card_model(CardType type);

}  // namespace machine
