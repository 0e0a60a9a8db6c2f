#include "machine/cards.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "pc/card_registers.h"

namespace machine {
namespace {

constexpr u16 dma_controller_first = 0x00;
constexpr u16 dma_controller_last = 0x0F;
constexpr u16 dma_page_first = 0x81;  // 81h-83h: channels 2, 3, 1
constexpr u16 dma_page_last = 0x83;
constexpr u16 dma_page_channel_0 = 0x87;
constexpr int rival_line = 7;
// The bases and lines a card's jumpers offer; none of them is a port or a
// line of the PC's own devices.
constexpr int first_card_port = 0x210;
constexpr int last_card_port = 0x280;
constexpr int card_port_step = 0x10;
constexpr int card_lines[] = {2, 3, 5, 7, 10};

struct CardName {
    std::string_view name;
    CardType type;
};
constexpr CardName card_names[] = {{"none", CardType::none},
                                   {"sb1", CardType::sb1},
                                   {"sb2", CardType::sb2},
                                   {"sbpro", CardType::sbpro},
                                   {"sb16", CardType::sb16}};

bool parse_number(std::string_view text, int base, int& out) {
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

SoundBlaster::Model card_model(CardType type) {
    switch (type) {
    case CardType::sb1: return {0x0105, false};
    case CardType::sb2: return {0x0201, false};
    case CardType::sbpro: return {0x0302, true};
    default: return {0x0405, true};
    }
}

SoundDevices install_card(Machine& machine, const CardConfig& config) {
    SoundDevices devices;
    auto dma = std::make_unique<Dma8237>(machine.memory());
    devices.dma = dma.get();
    machine.adopt(std::move(dma));
    machine.map_ports(dma_controller_first, dma_controller_last, *devices.dma);
    machine.map_ports(dma_page_first, dma_page_last, *devices.dma);
    machine.map_ports(dma_page_channel_0, dma_page_channel_0, *devices.dma);
    if (config.type == CardType::none) return devices;

    std::function<void()> raise = [&machine, line = config.irq] { machine.raise_irq(line); };
    if (config.rival_on_line_7)
        raise = [&machine, line = config.irq] {
            machine.raise_irq(line);
            machine.raise_irq(rival_line);
        };
    auto card = std::make_unique<SoundBlaster>(machine, *devices.dma, config.dma, config.port,
                                               card_model(config.type), std::move(raise));
    devices.card = card.get();
    machine.adopt(std::move(card));
    machine.map_ports(config.port, u16(config.port + sb::port_span - 1), *devices.card);
    return devices;
}

bool parse_card_option(std::string_view option, std::string_view value, CardConfig& config,
                       std::string& error) {
    if (option == "--card") {
        for (const CardName& c : card_names)
            if (c.name == value) {
                config.type = c.type;
                return true;
            }
        error = "--card takes none, sb1, sb2, sbpro or sb16, not '" + std::string(value) + "'";
        return false;
    }
    int number = 0;
    if (option == "--port") {
        if (parse_number(value, 16, number) && number >= first_card_port && number <= last_card_port &&
            number % card_port_step == 0) {
            config.port = u16(number);
            return true;
        }
        error = "--port takes a card's base port, 210 to 280 (hexadecimal) in steps of 10, not '" +
                std::string(value) + "'";
        return false;
    }
    if (option == "--irq") {
        if (parse_number(value, 10, number) && std::find(std::begin(card_lines), std::end(card_lines), number) !=
                                                   std::end(card_lines)) {
            config.irq = number;
            return true;
        }
        error = "--irq takes a card's line, 2, 3, 5, 7 or 10, not '" + std::string(value) + "'";
        return false;
    }
    error = "unknown option " + std::string(option);
    return false;
}

}  // namespace machine
