#include "host/kit/module_room.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "assets/assets.h"
#include "frame/program.h"
#include "host/common/module_check.h"
#include "machine/cards.h"
#include "machine/machine.h"
#include "pc/ports.h"

namespace kit {

unsigned module_room_paragraphs() {
    char folder[] = "/tmp/vumintro-room-XXXXXX";
    if (!mkdtemp(folder)) return 0;
    unsigned room = 0;
    {
        machine::MachineConfig config;
        config.working_directory = folder;
        machine::Machine m(config);
        machine::install_card(m, machine::CardConfig{});
        m.set_console_sink([](u8) {});
        // By the first frame every block the show takes is taken, the
        // built-in module's among them, and nothing has been given back yet.
        m.keyboard().set_read_hook([&m, &room](unsigned frame) {
            if (frame != 1) return;
            std::vector<uint8_t> slots(asset_builtin_module, asset_builtin_module + host::sample_slots_bytes);
            room = m.dos_memory().largest_free() + host::module_paragraphs(slots);
            m.key(keyboard_controller::esc_make_code);
        });
        set_random_seed(0);
        m.run(program_main, "");
    }
    rmdir(folder);
    return room;
}

}  // namespace kit
