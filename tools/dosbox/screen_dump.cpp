// SCRDUMP.COM: writes the text screen as it is now (80x25 character and
// attribute pairs from B800h) to SCREEN.BIN in the current directory. Run
// at a prompt, it shows a test what a program left on the screen.
#include "pc/pc.h"

namespace {

constexpr u16 text_screen = 0xB800;
constexpr u16 text_screen_bytes = 80 * 25 * 2;

// The seam writes from the program's own data only.
u8 screen[text_screen_bytes];

}  // namespace

void program_main() {
    pc::far_a.set(text_screen);
    for (u16 i = 0; i < text_screen_bytes; ++i) screen[i] = pc::far_a.read8(i);
    u16 handle = pc::dos_create_file("SCREEN.BIN", 0).ax;
    pc::dos_write_file(handle, screen, text_screen_bytes);
    pc::dos_close_file(handle);
    pc::dos_exit(0);
}
